// FormTrans over Qt widgets: the adapter gives FormTrans every control,
// action and menu a form holds, however deeply nested (the form owns them
// all), with its caption, hint (tool tip) and list items; the window title
// is not one of them.
#pragma once

class QWidget;

namespace zefa {

void TranslateForm(QWidget& Form);

}  // namespace zefa
