/*
 * Turns two Tools menu calls into broadcasts over IZefaToolMenuEvents. Each public method first
 * stores its argument in a field of the handler and then calls Broadcast; the lambdas in the row
 * table read that field back and pass it to the listener.
 */
#include "runtime/model/tool_menu_events.h"

#include "runtime/classes/owned.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaToolMenuEventHandler, TZefaEventHandler, "tool_menu_events")

TZefaToolMenuEventHandler* ToolMenuEventHandler = nullptr;

namespace {

using IT = IZefaToolMenuEvents;
// Row order matters: AddToolMenuItems broadcasts 1 and ToolMenuItemClick broadcasts 2, matching
// the rows here.
const TZefaEventRow<IT> kToolMenuEvents[] = {
    {"AddToolMenuItems", false,
     [](IT& e, const TZefaEventHandler& h) {
       return e.AddToolMenuItems(static_cast<const TZefaToolMenuEventHandler&>(h).AddProc), true;
     }},
    {"ToolMenuItemClick", false,
     [](IT& e, const TZefaEventHandler& h) {
       return e.ToolMenuItemClick(static_cast<const TZefaToolMenuEventHandler&>(h).Tag), true;
     }},
};

}  // namespace

std::span<const TZefaToolMenuEventHandler::Row> TZefaToolMenuEventHandler::Events() { return kToolMenuEvents; }

void TZefaToolMenuEventHandler::AddToolMenuItems(TZefaAddMenuItemProc Proc) {
  AddProc = std::move(Proc);
  // The callback may point into a window that goes: never kept past the broadcast.
  TScopeGuard forget([this] { AddProc = nullptr; });
  Broadcast(1);
}

void TZefaToolMenuEventHandler::ToolMenuItemClick(int ATag) {
  Tag = ATag;
  Broadcast(2);
}

}  // namespace zefa
