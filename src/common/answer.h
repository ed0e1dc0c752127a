#pragma once

// The button that closed a modal message box. One type for the shell's
// desktop seam and the definitions manager's prompts, so that a window can
// serve both.

namespace vorlix {

enum class Answer { Yes, No, Cancel, Ok };

}  // namespace vorlix
