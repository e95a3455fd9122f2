/*
 * Turns a command's object name into an icon through a fixed table that pairs each name with a
 * built-in picture and, for some, a theme name. CommandIcon searches the table and has OwnPicture
 * build the built-in icon, which is either the answer itself or the fallback handed to the theme
 * lookup. Names outside the table get one more chance as numbered zoom commands before the result
 * is a null icon. Nothing is cached, so each call builds its icon anew.
 */
#include "designer/core/command_pictures.h"

#include <QFile>

namespace zefa::designer {

namespace {

// Several rows may name the same picture, as CutMI and PopupCutMI do with edit_cut, but a repeated
// Action would never be reached, since the search stops at the first match.
struct TCommandPicture {
  // Compared whole and with case, so it must equal the action's object name exactly.
  const char* Action;
  // The bare file name: OwnPicture adds the folder, the extension and the @2x mark.
  const char* Picture;  // ours
  const char* Theme;    // the icon theme's standard name, or null
};

// One row per command; the zoom values share one picture.
constexpr TCommandPicture kCommandPictures[] = {
    {"actnProjectNew", "project_new", "document-new"},
    {"actnProjectOpen", "project_open", "document-open"},
    {"ProjectReopenMI", "project_reopen", "document-open-recent"},
    {"actnProjectSave", "project_save", "document-save"},
    {"actnProjectSaveAs", "project_save_as", "document-save-as"},
    {"actnProjectImport", "project_import", "document-import"},
    {"actnProjectExport", "project_export", "document-export"},
    {"actnProjectExit", "project_exit", "application-exit"},
    {"actnNewReport", "new_report", nullptr},
    {"actnNewGlobalPage", "new_global_page", nullptr},
    {"actnNewDataObject", "new_data_object", nullptr},
    {"actnNewReportPage", "new_report_page", nullptr},
    {"actnExecuteReport", "execute_report", nullptr},
    {"actnZoomTool", "zoom_tool", nullptr},
    {"actnZoomIn", "zoom_in", "zoom-in"},
    {"actnZoomOut", "zoom_out", "zoom-out"},
    {"actnZoomSelected", "zoom_selected", nullptr},
    {"actnZoomPageWidth", "zoom_page_width", nullptr},
    {"actnZoomWholePage", "zoom_whole_page", "zoom-fit-best"},
    {"actnActivateGrid", "grid_activate", nullptr},
    {"actnSnapToGrid", "grid_snap", nullptr},
    {"actnGridOnTop", "grid_on_top", nullptr},
    {"actnBandHeaders", "band_headers", nullptr},
    {"actnDisplayRulers", "rulers", nullptr},
    {"actnDisplayWaste", "waste_area", nullptr},
    {"actnPreferences", "preferences", "preferences-system"},
    {"PreferencesMI", "preferences", "preferences-system"},
    {"actnAlignLeftEdges", "align_left_edges", "align-horizontal-left"},
    {"actnAlignHorizontalCenters", "align_horizontal_centers", "align-horizontal-center"},
    {"actnAlignRightEdges", "align_right_edges", "align-horizontal-right"},
    {"actnCenterHorizontally", "center_horizontally", nullptr},
    {"actnSpaceEquallyHorizontally", "space_equally_horizontally", nullptr},
    {"actnEquateWidths", "equate_widths", nullptr},
    {"actnAlignTopEdges", "align_top_edges", "align-vertical-top"},
    {"actnAlignVerticalCenters", "align_vertical_centers", "align-vertical-center"},
    {"actnAlignBottomEdges", "align_bottom_edges", "align-vertical-bottom"},
    {"actnCenterVertically", "center_vertically", nullptr},
    {"actnSpaceEquallyVertically", "space_equally_vertically", nullptr},
    {"actnEquateHeights", "equate_heights", nullptr},
    {"actnMoveForward", "move_forward", nullptr},
    {"actnMoveBehind", "move_behind", nullptr},
    {"actnBringToFront", "bring_to_front", nullptr},
    {"actnSendToBack", "send_to_back", nullptr},
    {"actnTapLeft", "tap_left", nullptr},
    {"actnTapRight", "tap_right", nullptr},
    {"actnTapUp", "tap_up", nullptr},
    {"actnTapDown", "tap_down", nullptr},
    {"actnFontBold", "text_bold", "format-text-bold"},
    {"actnFontItalic", "text_italic", "format-text-italic"},
    {"actnFontUnderline", "text_underline", "format-text-underline"},
    {"actnJustifyLeft", "justify_left", "format-justify-left"},
    {"actnJustifyCenter", "justify_center", "format-justify-center"},
    {"actnJustifyRight", "justify_right", "format-justify-right"},
    {"UndoDeleteMI", "edit_undo", "edit-undo"},
    {"CutMI", "edit_cut", "edit-cut"},
    {"CopyMI", "edit_copy", "edit-copy"},
    {"PasteMI", "edit_paste", "edit-paste"},
    {"DeleteMI", "edit_delete", "edit-delete"},
    {"PopupCutMI", "edit_cut", "edit-cut"},
    {"PopupCopyMI", "edit_copy", "edit-copy"},
    {"PopupPasteMI", "edit_paste", "edit-paste"},
    {"PopupDeleteMI", "edit_delete", "edit-delete"},
    {"ToolbarsMI", "toolbars", nullptr},
    {"ToolWindowsMI", "tool_windows", nullptr},
    {"ContentsMI", "help_contents", "help-contents"},
    {"IndexMI", "help_contents", "help-contents"},
    {"DesignerMI", "help_topic", nullptr},
    {"AboutMI", "help_about", "help-about"},
};

}  // namespace

QIcon OwnPicture(const QString& Picture) {
  QIcon icon;
  const QString base = ":/zefadll/commands/" + Picture;
  icon.addFile(base + ".png", QSize(24, 24));
  // The large file is optional; without it the icon has just the 24-pixel entry.
  if (QFile::exists(base + "@2x.png")) icon.addFile(base + "@2x.png", QSize(48, 48));
  return icon;
}

QIcon CommandIcon(const QString& ActionName) {
  for (const TCommandPicture& c : kCommandPictures)
    if (ActionName == QLatin1String(c.Action)) {
      // Built before the theme is asked, because fromTheme takes the fallback as a finished icon.
      const QIcon own = OwnPicture(QString::fromLatin1(c.Picture));
      // CutMI asks the theme for edit-cut and gets our edit_cut when the theme has none;
      // actnZoomTool has a null Theme and skips the theme altogether.
      return c.Theme ? QIcon::fromTheme(QString::fromLatin1(c.Theme), own) : own;
    }
  // The zoom values: actnZoom25 .. actnZoom800.
  if (ActionName.startsWith(QLatin1String("actnZoom")) && ActionName.mid(8).toInt() > 0)
    return OwnPicture("zoom_value");
  // The zoom test reads the text after the eight letters of actnZoom: actnZoom25 yields 25 and
  // passes, while a word there converts to 0 and ends here, as does an empty name. Rows such as
  // actnZoomIn were already answered by the table.
  return {};
}

}  // namespace zefa::designer
