/*
 * Turns components into a block of bytes and back, and moves such blocks to and from the system
 * clipboard. Copying writes a count and then each component's record to a memory stream, whose
 * bytes become the block; pasting runs the same stream helper over the bytes in that order. The
 * count is only an upper limit when reading, as the data may end sooner. Class names that could
 * not be resolved are gathered by the read and reported separately, so a caller can show one
 * message for the whole block.
 */
#include "designer/pages/component_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"

namespace zefa {

// Block is emptied first and filled only after the last record, so an empty list or an unplaced
// component never leaves a partial block behind.
bool WriteComponentBlock(const std::vector<TZefaComponent*>& Components, std::vector<uint8_t>& Block) {
  Block.clear();
  if (Components.empty()) return false;
  auto stream = MakeOwned<TMemoryStream>();
  auto helper = MakeOwned<TStreamHelper>(stream.get());
  TZefaWriter writer(helper.get());
  helper->WriteIndex(static_cast<int64_t>(Components.size()));
  for (TZefaComponent* c : Components) {
    if (!c->Page()) return false;
    writer.WriteComponent(c, true);
  }
  Block = stream->Bytes();
  return true;
}

void ReadComponentBlock(const std::vector<uint8_t>& Block, TComponent* Owner, TZefaComponent* Target,
                        const std::function<void(TZefaComponent*)>& OnRead, std::vector<std::string>& Unknown) {
  auto stream = MakeOwned<TMemoryStream>();
  if (!Block.empty()) stream->WriteBuffer(Block.data(), static_cast<int64_t>(Block.size()));
  // Writing left the position at the end; without going back the reader would find no data.
  stream->SetPosition(0);
  auto helper = MakeOwned<TStreamHelper>(stream.get());
  // Whatever happens, references recorded by the records read are settled.
  TScopeGuard settle([] {
    if (auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectManager)) pm->FreeForwardRefs();
  });
  TZefaReader reader(helper.get());
  reader.CheckNames = true;
  reader.AddComponents = true;
  reader.CollectUnknown = &Unknown;
  // A negative count reads nothing, and a count of 1000 before two records stops after the second.
  const int32_t n = helper->ReadIndex();
  // Every record takes at least one byte, so the count cannot pass what is left.
  for (int32_t i = 0; i < n && !helper->AtEnd(); ++i)
    if (TZefaComponent* c = reader.ReadComponent(Owner, Target); c && OnRead) OnRead(c);
}

void ReportUnknownComponents(const std::vector<std::string>& Unknown) {
  if (Unknown.empty()) return;
  std::string names;
  // Joins the names with commas: A and B become "A, B".
  for (const std::string& n : Unknown) names += (names.empty() ? "" : ", ") + n;
  platform::Services().MessageBox(
      platform::MsgKind::Warning,
      Format(Trans("Unknown component \"%s\" found.  You will need to add the package containing this component "
                   "before you can load this report project."),
             {names}),
      platform::mbOK, platform::mrOk);
}

// The format name is tried before the MIME type. Without a clipboard, data or either format the
// result is an empty block.
std::vector<uint8_t> ClipboardComponentBlock() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data) return {};
  QByteArray bytes;
  if (data->hasFormat(kComponentClipboardFormat))
    bytes = data->data(kComponentClipboardFormat);
  else if (data->hasFormat(kComponentClipboardMime))
    bytes = data->data(kComponentClipboardMime);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void SetClipboardComponentBlock(const std::vector<uint8_t>& Block) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  // The clipboard takes ownership of this object, so it is not deleted here. The byte array copies
  // the block, which the caller may then change or free.
  auto* data = new QMimeData;
  data->setData(kComponentClipboardFormat,
                QByteArray(reinterpret_cast<const char*>(Block.data()), static_cast<qsizetype>(Block.size())));
  clipboard->setMimeData(data);
}

}  // namespace zefa
