#include "platform/processors.h"

#include <sched.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

namespace platform {
namespace {

struct ThreadStart {
  std::function<void()> body;
  cpu_set_t usable;  // the starting thread's processors, taken up again once running
  bool startedAway = false;
};

// A body that throws ends the program, as it would on a std::thread.
void* RunThread(void* start) noexcept {
  const std::unique_ptr<ThreadStart> owned(static_cast<ThreadStart*>(start));
  if (owned->startedAway) pthread_setaffinity_np(pthread_self(), sizeof owned->usable, &owned->usable);
  owned->body();
  return nullptr;
}

// Sets attr to start the thread off the calling thread's processor; false
// where it has no other.
bool StartAway(pthread_attr_t& attr, const cpu_set_t& usable) {
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &usable) || CPU_COUNT(&usable) < 2) return false;
  cpu_set_t away = usable;
  CPU_CLR(here, &away);
  return pthread_attr_setaffinity_np(&attr, sizeof away, &away) == 0;
}

}  // namespace

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}

Thread::Thread(std::function<void()> body) {
  auto start = std::make_unique<ThreadStart>();
  start->body = std::move(body);
  pthread_attr_t attr;
  if (const int error = pthread_attr_init(&attr); error != 0) throw std::system_error(error, std::generic_category());
  CPU_ZERO(&start->usable);
  if (sched_getaffinity(0, sizeof start->usable, &start->usable) == 0) {
    start->startedAway = StartAway(attr, start->usable);
  }
  const int error = pthread_create(&thread_, &attr, RunThread, start.get());
  pthread_attr_destroy(&attr);
  if (error != 0) throw std::system_error(error, std::generic_category());
  start.release();
}

Thread::~Thread() { pthread_join(thread_, nullptr); }

}  // namespace platform
