// agim-render: renders model files to PNG frames with no display (see --help).
#include <iostream>
#include <string>
#include <vector>

#include "agim-render/RenderTool.h"
#include "model/OutputFile.h"

int main(int argc, char** argv) {
  // SIGINT and SIGTERM remove the frame or clip being written, say so, and exit 130 or 143.
  agim::Remove_Unfinished_Files_On_Interrupt("agim-render");
  std::vector<std::string> args(argv + 1, argv + argc);
  return agim::run_render_tool(args, std::cout, std::cerr);
}
