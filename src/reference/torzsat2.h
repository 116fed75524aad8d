// The client import `torzsat2`: the client file "cegek.dbf" of the bookkeeping program (its DOS
// edition Selvano or its Windows edition WSelvano) is copied into the program folder and every
// client whose code the open company-year lacks is added to `ugyfel`.
#pragma once

#include "ui/forms.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace db {
class Session;
}

namespace reference {

inline const QString kClientFile = QStringLiteral("cegek.dbf");
inline const QString kNincsKonyveles = QStringLiteral("Nincsenek könyvelési adatok a gépen!");

// The folder the client file is looked for in: edition 1 (DOS) the drive's "\selvano\", edition 2
// (Windows) the folder as typed, blanks trimmed; drive letters are turned into this system's
// folders. nullopt when the drive does not exist.
std::optional<QString> clientFolder(int vkmod, const QString& vmegh, const QString& vutv);
// An existing file or folder whose every part matches path without regard to letter case, as on
// the system the bookkeeping program comes from; nullopt when there is none.
std::optional<QString> findNoCase(const QString& path);

struct ImportedClient {
    std::string ukod, unev, uasz;
};

class Torzsat2Kmod;
class Torzsat2Folder;

class Torzsat2 : public ui::Kep {
    Q_OBJECT
public:
    // Works in the caller's set of open tables, inside the open company-year.
    explicit Torzsat2(db::Session& tables, QWidget* parent = nullptr);

    QLineEdit* kmodField() const;
    QRadioButton* option(int vkmod) const { return vkmod == 1 ? dos_ : windows_; }
    QLineEdit* driveField() const { return megh_; }
    QLineEdit* folderField() const;
    QLabel* driveLabel() const { return meghLabel_; }
    QLabel* folderLabel() const { return utvLabel_; }
    QPushButton* atveszButton() const { return atvesz_; }
    QPushButton* tovabbButton() const { return tovabb_; }

    int vkmod() const { return vkmod_; }
    QString vmegh() const;
    QString vutv() const;

    // Shows the chosen edition's option bold and larger, and the field that edition asks for.
    void szinez();

protected:
    void closingStep() override;

private:
    friend class Torzsat2Kmod;
    friend class Torzsat2Folder;

    void setKmod(int vkmod);
    void folderLeft();
    void atvesz();
    // The clients of the copied file; false when it could not be read (told).
    bool readClients(std::vector<ImportedClient>& clients);
    void closeImport();

    db::Session& tables_;
    Torzsat2Kmod* kmod_;
    QRadioButton* dos_;
    QRadioButton* windows_;
    QButtonGroup* options_;
    QLabel* meghLabel_;
    QLineEdit* megh_;
    QLabel* utvLabel_;
    Torzsat2Folder* utv_;
    QPushButton* atvesz_;
    QPushButton* tovabb_;
    int vkmod_ = 1;
};

// The menu's and the creation's way in: the form, modal.
void torzsat2(db::Session& tables, QWidget* parent);

}  // namespace reference
