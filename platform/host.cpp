/*
 * Forwards the desktop calls to whichever host was installed last.
 */
#include "platform/host.h"

namespace platform {
namespace {
Host* g_host = nullptr;
}

// Returning the old pointer lets a caller restore it, so installations nest.
Host* SetHost(Host* host) {
  Host* previous = g_host;
  g_host = host;
  return previous;
}

void MsgBox(const std::string& text, MsgIcon icon, const std::string& title) {
  if (g_host != nullptr) g_host->MsgBox(text, icon, title);
}

void Beep() {
  if (g_host != nullptr) g_host->Beep();
}

void DoEvents() {
  if (g_host != nullptr) g_host->DoEvents();
}

}  // namespace platform
