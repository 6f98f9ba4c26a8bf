// LoadJPG: makes the decode's arrays, loads the file whole, checks the
// start-of-image marker, then walks the file marker by marker in passes, each
// pass ending in a scan, and releases everything on the one way out.
#include <new>
#include <stdexcept>
#include <string>

#include "decoder/byte_source.h"
#include "decoder/fixed_tables.h"
#include "decoder/frame_store.h"
#include "decoder/huffman_tables.h"
#include "decoder/markers.h"
#include "decoder/sequential_scan.h"
#include "platform/host.h"

namespace modJPG {
namespace {

// A sequential scan that holds every component of a one- or three-component
// frame is painted as it is decoded; any other goes through the frame store.
// False when the frame's cap of scans has been reached.
bool RunScan(platform::PictureBox& Target, platform::HDC& TargetDC) {
  BuildStaleFastCodes();
  if (ScanNeedsStore()) return DecodeScanToStore(Target, TargetDC);
  PaintScan(Target, TargetDC);
  return true;
}

void Decode(const std::string& Path, platform::PictureBox& Target) {
  MakeArrays();
  BuildTables();
  AdobeTransform = -1;
  Orientation = 1;
  NextOrientation = 0;
  FrameLaidOut = false;
  RestartInterval = 0;
  platform::HDC TargetDC = Target.hdc();
  if (!LoadFile(Path)) return;
  if (CheckSOI() == 0) {
    ShowError("This is not a valid JPEG/JFIF image.");
    return;
  }
  // The data ends early where a scan or the walk runs out of it, or a scan
  // meets the end of the image, before the walk reaches EOI.
  bool endedEarly = true;
  for (;;) {
    const Next next = WalkMarkers();
    if (next == Next::End) return;
    endedEarly = next != Next::EndOfImage;
    if (next != Next::Scan || !RunScan(Target, TargetDC) || ImageEnded || FilePos >= FileLen) break;
  }
  FinishStoredFrame(Target, TargetDC, endedEarly);
}

}  // namespace

void LoadJPG(const std::string& Path, platform::PictureBox& Target) {
  try {
    Decode(Path, Target);
  } catch (const platform::ProgramEnd&) {
    ReleaseArrays();
    throw;
  } catch (const std::bad_alloc&) {
    ShowError("There was an error reading the file:\r\nOut of memory");
  } catch (const std::exception& failure) {
    ShowError(std::string("There was an error reading the file:\r\n") + failure.what());
  }
  ReleaseArrays();
}

}  // namespace modJPG
