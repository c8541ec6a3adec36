// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's own texts (OK, Cancel, the file dialogs, its questions) in the window's language:
// Qt's translations as the system installed them, switched with the Language menu.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QTranslator;

// The Qt locale name whose translations serve language (0 to 5); empty for English, which needs
// none.
QString ToolkitLocaleName(std::uint8_t language);

class TToolkitLanguage {
public:
    TToolkitLanguage();
    ~TToolkitLanguage();
    TToolkitLanguage(const TToolkitLanguage&) = delete;
    TToolkitLanguage& operator=(const TToolkitLanguage&) = delete;

    // Removes the translation installed before, then installs the one of language from folder
    // (Qt's own translations folder when empty). False when that language has none there; the
    // toolkit then speaks English.
    bool Apply(std::uint8_t language, const QString& folder = {});

private:
    std::unique_ptr<QTranslator> installed_;
};
