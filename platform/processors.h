// The processors this process may run on, and threads started across them.
#pragma once

#include <pthread.h>

#include <functional>

namespace platform {

// How many processors the process may run on (taskset, cgroups), at least 1.
int UsableProcessors();

// A worker thread (a decode's, the PPM writer's), joined when destroyed.
// The system puts a new thread on the processor of the thread that starts
// it, where it waits for that thread's time slice to end (2 to 5 ms on our
// virtual machines, as long as a megapixel takes to decode) while other
// processors idle; so it is started on another of the process's
// processors, where there is one, and may then run on any of them. The
// body must not throw.
class Thread {
 public:
  // std::system_error where the system starts no thread.
  explicit Thread(std::function<void()> body);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

 private:
  pthread_t thread_;
};

}  // namespace platform
