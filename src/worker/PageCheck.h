#pragma once
// One link-check job, in two images when the page is large: Korvane.dll downloads the page, then
// hands over (execv) to korvane-reader, which reads it and answers. The reader has no network stack
// loaded, so the parse of a large page never sits on top of the ~10 MB that libcurl and its TLS
// libraries take.
#include "core/WorkerJob.h"

#include <string>
#include <string_view>

namespace worker {

// The coordinator gives up on a job after 30 s; the job ends by this limit whatever the page
// does, with an empty result, so that its answer is never late and never half a file.
constexpr unsigned kHardLimitSeconds = 25;

// The file names the hard limit needs; copied ahead, as its signal handler may not allocate.
// False when a name is too long to be kept (the limit is then not armed).
bool prepareHardLimit(const std::string& pageFile, const std::string& resultFile, std::string_view emptyResult);
// Starts the limit (Korvane.dll, at the start of a job).
void armHardLimit();
// Keeps the alarm from being delivered across the hand-over: a signal arriving before the reader
// has its handler would otherwise end the job without an answer. It stays pending instead.
void holdHardLimit();
// Installs the handler for the alarm already running (it survives execv) and lets a held signal in.
void resumeHardLimit();
// From here the real answer is written; the limit must not write over it.
void disarmHardLimit();

// The job's memory limit (address space). A partner page's tree is held to its parse budget
// (html::ParseBudget, a fifth of this), and memory that runs out during the parse only makes the
// page read roughly, so no page within the download cap comes near it. Beyond it the job ends as at
// the hard limit: the empty result, the page file removed, status 3. A lower limit the job was
// started with stays in force.
constexpr unsigned long long kMemoryLimitBytes = 1024ull * 1024 * 1024;
// Sets the limit and what answers its breach: a failed allocation, and a crash of a library that
// does not check its allocations. Needs prepareHardLimit first.
void limitMemory();

// The link text the searches find in a downloaded page ("" when none or the page is unusable).
// The page's own facts go into facts: the reported link's rel tokens, its robots meta tags
// added to what the headers said, and whether the page was read roughly.
std::string linkTextOfPage(std::string bytes, const std::string& pageUrl, std::string_view contentType,
                           const std::string& folder, std::string_view searchUrl, core::LinkFacts& facts);

// Writes the facts file (with the link text exactly), then the result file, each in one go; the
// exit status of the job (0, or 1 when the result cannot be written). The coordinator takes the facts once it sees the result.
int answer(const std::string& folder, std::string_view linkId, std::string_view linkText, const core::LinkFacts& facts);

// The reader's file name, next to Korvane.dll.
inline constexpr const char* kReaderName = "korvane-reader";

} // namespace worker
