// korvane-cli upload: the upload window's run without a window.
#include "cli/CliCommon.h"

namespace cli {

const char* const kUploadHelp = "";

int runUpload(int, char**) { return usageError("upload はまだありません。 / upload is not there yet."); }

} // namespace cli
