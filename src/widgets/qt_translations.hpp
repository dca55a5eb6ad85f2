#pragma once
// Qt's own texts (standard buttons, the calendar, the web view's menu) in Simplified Chinese.
class QCoreApplication;

namespace tessaloy {

// Makes zh_CN the default locale and loads Qt's zh_CN catalogues from Qt's translations folder into the
// application; gives whether Qt's base catalogue was found. Without it Qt's texts stay English.
bool LoadQtTranslations(QCoreApplication& application);

}  // namespace tessaloy
