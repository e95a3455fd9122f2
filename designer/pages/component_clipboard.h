// The component clipboard's block: an index N, then N component records
// with their children. The block comes from outside (any program can put
// one on the clipboard), so reading it is bounded and fails cleanly.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zefa {

class TComponent;
class TZefaComponent;

inline constexpr const char* kComponentClipboardFormat = "ZEFA Component";
inline constexpr const char* kComponentClipboardMime = "application/x-zefa-component";

// The block for Components (top-level, in order); false, and no block, when
// one of them is not placed on a page.
bool WriteComponentBlock(const std::vector<TZefaComponent*>& Components, std::vector<uint8_t>& Block);

// Reads the records of Block into Target (owner: Target's page), calling
// OnRead for every component made. Records of unknown classes are skipped
// and their class names gathered in Unknown. A damaged block ends the read
// with an exception after the references are resolved; what was read stays.
void ReadComponentBlock(const std::vector<uint8_t>& Block, TComponent* Owner, TZefaComponent* Target,
                        const std::function<void(TZefaComponent*)>& OnRead, std::vector<std::string>& Unknown);

// Shows the one warning about unknown classes (nothing for none).
void ReportUnknownComponents(const std::vector<std::string>& Unknown);

// The block on the system clipboard (empty when there is none), and putting
// one there.
std::vector<uint8_t> ClipboardComponentBlock();
void SetClipboardComponentBlock(const std::vector<uint8_t>& Block);

}  // namespace zefa
