// Stopping a running script from outside it. Script runs happen on the GUI
// thread, so a runaway loop would keep the status form's Cancel from ever
// being handled: while ScriptLimits().CancelRequest is set (it is for the
// length of every outermost run) the run loop calls ScriptInterrupt every
// 1,024 control transfers, which lets the user interface react now and then
// and ends the run when a stop was requested.
#pragma once

namespace zefa {

// Asks every running script to stop at its next check, with the silent
// abort. Only stores flags: safe from a signal handler. An aborted job asks
// for it (ReportAbortHook); a request made while no script runs is
// forgotten when the next outermost run starts, unless the job abort request
// of the process (RequestJobAbort) stands.
void RequestScriptStop() noexcept;
bool ScriptStopRequested() noexcept;

// Called by the run loop: throws EAbort when a stop was requested, else
// pumps the application's messages (at most every 20 ms) and throws if the
// pump brought a request, else returns.
void ScriptInterrupt();

// Around each outermost run (TZCPUModule::Execute).
void BeginOutermostScriptRun() noexcept;
void EndOutermostScriptRun() noexcept;

}  // namespace zefa
