// What the colour, fill, font and line toolbars share: the pending edit of
// the property panel committed before a toolbar changes the selection, and
// the unit start-up that queues their register procedures.
#pragma once

namespace zefa::designer {

// Commits the property panel's pending inline edit when a page designer is
// active; nothing otherwise.
void CommitPanelEdit();

// Queues the register procedures of the colour, fill, font and line
// toolbars under "IDE" (once per process).
void InitStyleToolbarUnits();

}  // namespace zefa::designer
