#pragma once
// Qt's own texts (the folder chooser, dialog buttons) in Brazilian
// Portuguese like every other text of the launcher, whatever language the
// session speaks.
class QCoreApplication;

namespace qt {

// Installs Qt's pt_BR translations into `app`; false when they are not
// installed (Debian's qt6-translations-l10n), and Qt then speaks English.
bool carregarTraducoesQt(QCoreApplication& app);

}  // namespace qt
