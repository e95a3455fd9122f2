// The tools' part of the designer library's start-up.
#pragma once

namespace zefa::designer {

// The tools' forms, register procedures and installed parts; the start-up
// table calls it once.
void QueueToolRegisters();

}  // namespace zefa::designer
