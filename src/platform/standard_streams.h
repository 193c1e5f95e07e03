// The three standard streams made sure of at start, before any file is
// opened: a stream that the caller left closed would otherwise be taken by
// the first file the tool opens, and what is written to the stream (the
// start-up screen, a lock wait's announcement) would land in that file.
#ifndef RAMPARO_PLATFORM_STANDARD_STREAMS_H_
#define RAMPARO_PLATFORM_STANDARD_STREAMS_H_

namespace ramparo {

/// Opens each of standard input, output and error that is missing on the
/// null device (input for reading, the other two for writing), held open
/// to the end of the process. A run then reports as if its output went
/// nowhere. False when one was missing and could not be filled; nothing is
/// opened after that.
bool FillMissingStandardStreams();

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_STANDARD_STREAMS_H_
