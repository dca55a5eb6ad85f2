/*
 * Sets the default locale, then installs a translator for each Qt catalogue it finds.
 */
#include "widgets/qt_translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tessaloy {

bool LoadQtTranslations(QCoreApplication& application) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);  // the calendar's month and day names come from the locale
  bool base = false;
  for (const char* catalogue : {"qtbase", "qtwebengine"}) {
    // Owned by the application, since an installed translator must outlive this call.
    auto* translator = new QTranslator(&application);
    if (!translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
      delete translator;
      continue;
    }
    application.installTranslator(translator);
    // A missing qtwebengine catalogue is skipped and leaves the result alone; only qtbase decides
    // it.
    if (QByteArrayView(catalogue) == "qtbase") base = true;
  }
  return base;
}

}  // namespace tessaloy
