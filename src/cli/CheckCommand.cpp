// korvane-cli check: the batch link check without a window.
#include "cli/CliCommon.h"

namespace cli {

const char* const kCheckHelp = "";

int runCheck(int, char**) { return usageError("check はまだありません。 / check is not there yet."); }

} // namespace cli
