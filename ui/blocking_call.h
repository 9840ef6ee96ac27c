#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace qcm::ui {

namespace detail {
void run_with_event_loop(const std::function<void()>& work);
}

// Runs a blocking call (a backend request) to completion before returning its result or
// rethrowing its exception, while the windows keep repainting and take no input: the call
// runs on a worker thread and this thread spins a local event loop that skips user input and
// window closing. Without a running application the call simply runs here.
template <class Work>
auto run_blocking(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        detail::run_with_event_loop([&] { work(); });
    } else {
        std::optional<Result> result;
        detail::run_with_event_loop([&] { result.emplace(work()); });
        return std::move(*result);
    }
}

}  // namespace qcm::ui
