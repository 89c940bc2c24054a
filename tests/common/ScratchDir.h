// A scratch folder of the running test's own, empty at the start: ctest runs the tests of one
// executable in parallel processes, so tests never share the files they write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace agim::test {

// AGIM_TEST_TMP/<area>/<suite>.<test>, emptied and created.
inline std::filesystem::path Fresh_Test_Dir(const std::string& area) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path dir = std::filesystem::path(AGIM_TEST_TMP) / area /
                                    (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace agim::test
