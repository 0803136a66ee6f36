#include "documents/file_step_hook.h"

namespace pv {

FileStepHook::~FileStepHook() = default;

}  // namespace pv
