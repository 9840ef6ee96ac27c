#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

// Uniform random draws behind an interface, so that shuffles and draws can be tested with a
// fixed sequence.
namespace qcm {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // A uniform integer in [0, n); n is at least 1.
    virtual std::size_t below(std::size_t n) = 0;
};

class StdRandomSource : public RandomSource {
  public:
    StdRandomSource() : engine_(std::random_device{}()) {}
    explicit StdRandomSource(std::uint64_t seed) : engine_(seed) {}
    std::size_t below(std::size_t n) override {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
    }

  private:
    std::mt19937_64 engine_;
};

// Fisher-Yates: every order equally likely when the source is uniform.
template <class T>
void shuffle(std::vector<T>& items, RandomSource& random) {
    for (std::size_t i = items.size(); i > 1; --i) {
        std::swap(items[i - 1], items[random.below(i)]);
    }
}

}  // namespace qcm
