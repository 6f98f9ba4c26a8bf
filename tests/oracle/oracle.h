// The two decodes the tests hold against each other, LoadJPG's and
// libjpeg-turbo's, and the measure between them.
#pragma once

#include <string>

#include "oracle/rgb_image.h"
#include "platform/memory_target.h"
#include "support/decode_harness.h"

namespace oracle {

using testing_support::Bytes;

// The text in single quotes for the shell.
std::string ShellQuoted(const std::string& text);

// Runs a shell command, e.g. cjpeg or djpeg from PATH. Throws
// std::runtime_error when it cannot run or exits with a status other than 0
// (or alsoAccepted): `make test` installs both tools, so their absence is a
// failure.
void RunTool(const std::string& command, int alsoAccepted = 0);

// libjpeg-turbo's decode (djpeg -nosmooth), with the accurate integer DCT and
// chrominance replicated over the pixels it covers, as LoadJPG does; any
// sampling factors djpeg takes. Greyscale comes out as three equal channels,
// CMYK as djpeg's writer turns it into RGB. Throws std::runtime_error when
// djpeg refuses the file (its message on stderr), or, unless the file is
// known to be damaged, warns of corrupt data.
RgbImage DecodeFileWithTurbo(const std::string& path, bool damaged = false);
RgbImage DecodeWithTurbo(const Bytes& jpeg, bool damaged = false);

// LoadJPG's picture on a headless picture box; events receives its log.
RgbImage DecodeFileWithTessaly(const std::string& path, platform::EventLog* events);
RgbImage DecodeWithTessaly(const Bytes& jpeg, platform::EventLog* events);

// The "message ..." lines of a log, one per line; empty for a clean decode.
std::string Messages(const platform::EventLog& events);

// The picture turned or mirrored as an EXIF orientation (2 to 8) says it is
// shown; any other value leaves it as stored.
RgbImage Oriented(RgbImage stored, int orientation);

// Over the three channels of every pixel; infinite for equal pictures.
double Psnr(const RgbImage& a, const RgbImage& b);

}  // namespace oracle
