// The handlers of regtool's commands, one file each.
#pragma once

namespace zubrel::regtool {

struct Context;

int RunInit(Context& context);
int RunImport(Context& context);
int RunQuery(Context& context);
int RunFind(Context& context);
int RunAdd(Context& context);
int RunDelete(Context& context);
int RunGenerate(Context& context);
int RunExport(Context& context);
int RunDiff(Context& context);
int RunCopy(Context& context);
int RunRename(Context& context);
int RunBackup(Context& context);

}  // namespace zubrel::regtool
