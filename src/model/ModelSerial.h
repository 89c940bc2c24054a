// ModelSerial: a number that tells models apart for caches keyed on a model's samples (GPU
// copies, measurements). Every model gets a new one when it is made or read; a moved model keeps
// its number and the model it was moved from gets a new one.
#pragma once

#include <atomic>
#include <cstdint>

namespace agim {

class ModelSerial {
 public:
  ModelSerial() : value_(Next()) {}
  ModelSerial(ModelSerial&& other) noexcept : value_(other.value_) { other.value_ = Next(); }
  ModelSerial& operator=(ModelSerial&& other) noexcept {
    if (this != &other) {
      value_ = other.value_;
      other.value_ = Next();
    }
    return *this;
  }
  ModelSerial(const ModelSerial&) = delete;
  ModelSerial& operator=(const ModelSerial&) = delete;

  std::uint64_t Value() const { return value_; }
  // Gives the model a new number (its samples were replaced).
  void Renew() { value_ = Next(); }

 private:
  static std::uint64_t Next() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
  }
  std::uint64_t value_;
};

}  // namespace agim
