// The designer program's entry, step by step: the single-instance guard,
// the developer level and language, the splash window, the runtime objects,
// the designer's forms and registrations, the main window's start-up, the
// message loop and the clean-up.
#pragma once

namespace zefa::designer {

// The application object must exist. Answers the process's exit code.
int RunDesignerProgram();

// The program's own register procedures, queued once per process.
void QueueProgramRegisters();

// The runtime objects, the designer's forms and registrations and the main
// window's start-up (drivers, settings, packages, the active project), as
// the program makes them; the application and the units are started.
void CreateProgramDesigner();

class TMainForm;
// What the program's main window has beyond the library's: the Project
// menu, and the project remembered when it closes.
void ConnectProgramWindow(TMainForm& Form);

}  // namespace zefa::designer
