// The program's list of data connections in the "Data Connections" dialog:
// runtime connections, then design-time ones marked " (DT)", each name once.
#pragma once

namespace zefa {
class TStrings;
}

namespace zefa::designer {

// Fills List (cleared first) from the connection lists of the data
// communication object (either may be null); a name equal to the one before
// it is dropped and, when Warn, told in a warning box. A design-time name
// already listed (case ignored) is not listed again.
void FillConnectionList(TStrings& List, const TStrings* Runtime, const TStrings* Design, bool ShowRuntime,
                        bool ShowDesign, bool Warn);

}  // namespace zefa::designer
