// The main window's pages, their groups of fields, the buttons and the file browser: how the
// window is built. Its handlers of clicks and edits are in Velmora_Main.cpp.

#include "Velmora_Main.h"

#include <exception>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "FileBrowser.h"
#include "FocusRing.h"
#include "Pictures.h"
#include "ThreadedHost.h"
#include "WindowHost.h"
#include "WindowLook.h"
#include "app/RunCommand.h"
#include "app/Session.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"

using velmora::CaseInputs;
using velmora::Field;
using velmora::FieldInfo;
using velmora::FieldOf;
using velmora::SheetPage;

namespace {

constexpr int RowHeight = 21;  // a label panel with its field
constexpr int FieldWidth = 60;
constexpr int WideFieldWidth = 72;  // constants of the general page: up to seven characters
constexpr int ShortRowWidth = 380;  // label panels on the general page

// The data-file buttons added to the first page sit in the strip below the zone-2 group,
// the one free place that leaves every other control where it stands.
const QRect ResetDefaultsPlace(15, 477, 115, 23);
const QRect SaveDataPlace(242, 477, 115, 23);
const QRect ResultsPlace(136, 477, 100, 23);

const QColor ZoneCaption(Qt::red);
const QColor InnerCaption(0x80, 0x00, 0x00);  // maroon
const QColor LabelText(Qt::blue);

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* addCaption(std::string_view text, QWidget& parent)
{
    auto* label = new QLabel(fromUtf8(text), &parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetColor(*label, QPalette::WindowText, LabelText);
    return label;
}

QFrame* addSunkenPanel(QWidget& parent)
{
    auto* panel = new QFrame(&parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedHeight(RowHeight);
    auto* line = new QHBoxLayout(panel);
    line->setContentsMargins(1, 1, 1, 1);
    line->setSpacing(0);
    return panel;
}

}  // namespace
void TForm1::setupNotebook()
{
    TabbedNotebook1 = new QTabWidget(this);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    TabbedNotebook1->setGeometry(rect());
    TabbedNotebook1->tabBar()->setFont(PixelFont(12, {QStringLiteral("Arial")}));
    for (const SheetPage page : {SheetPage::Zone1, SheetPage::Zone2, SheetPage::Zone3, SheetPage::General}) {
        TabbedNotebook1->addTab(new QWidget, fromUtf8(velmora::PageCaption(page)));
    }
    setupZone1Page(*TabbedNotebook1->widget(0));
    setupZonePage(*TabbedNotebook1->widget(1), 3);
    setupZonePage(*TabbedNotebook1->widget(2), 9);
    setupGeneralPage(*TabbedNotebook1->widget(3));
    TabbedNotebook1->setCurrentIndex(0);
}

void TForm1::setupZone1Page(QWidget& page)
{
    setupPicture(page);
    addFieldGroup(page, Field(FieldOf(&CaseInputs::CoatingThickness)).Group, QRect(16, 16, 340, 276), ZoneCaption);
    addFieldGroup(page, Field(FieldOf(&CaseInputs::LayerCount)).Group, QRect(371, 132, 315, 77), ZoneCaption);
    setupButtons(page);
    addFieldGroup(page, Field(velmora::SaveFileNameField).Group, QRect(382, 255, 142, 44), QColor());
    addFieldGroup(page, Field(velmora::ZoneField(2, 0)).Group, QRect(15, 311, 342, 163), ZoneCaption);
    setupFileBrowser(page);
}

// Zones firstZone ... firstZone + 5: three down the left column, three down the right.
void TForm1::setupZonePage(QWidget& page, int firstZone)
{
    for (int i = 0; i < 6; ++i) {
        const QRect place(i < 3 ? 12 : 362, 8 + (i % 3) * 164, 336, 160);
        addFieldGroup(page, Field(velmora::ZoneField(firstZone + i, 0)).Group, place, ZoneCaption);
    }
}

void TForm1::setupGeneralPage(QWidget& page)
{
    auto* general = new QGroupBox(QStringLiteral("  General  "), &page);
    general->setGeometry(16, 6, 672, 490);
    addFieldGroup(*general, Field(FieldOf(&CaseInputs::CoatingDensity)).Group, QRect(12, 18, 648, 154), InnerCaption,
                  RowWidth::Short);
    addFieldGroup(*general, Field(FieldOf(&CaseInputs::FilmDensity)).Group, QRect(12, 176, 648, 88), InnerCaption,
                  RowWidth::Short);
    addFieldGroup(*general, Field(FieldOf(&CaseInputs::HeatOfVaporization)).Group, QRect(12, 268, 648, 110),
                  InnerCaption, RowWidth::Short);
    addFieldGroup(*general, Field(velmora::WebWidthField).Group, QRect(12, 382, 648, 102), InnerCaption);
}

void TForm1::setupButtons(QWidget& page)
{
    BitBtn1 = new QPushButton(CheckMarkIcon(), QStringLiteral("OK"), &page);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(558, 219, 110, 41);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);

    BitBtn2 = new QPushButton(DoorIcon(), QStringLiteral("&Close"), &page);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(558, 280, 110, 39);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);

    InputData = new QPushButton(QStringLiteral("Input Data File"), &page);
    InputData->setObjectName(QStringLiteral("InputData"));
    InputData->setGeometry(393, 219, 115, 25);
    connect(InputData, &QPushButton::clicked, this, &TForm1::InputDataClick);

    SaveData = new QPushButton(QStringLiteral("Save Data File"), &page);
    SaveData->setObjectName(QStringLiteral("SaveData"));
    SaveData->setGeometry(SaveDataPlace);
    SaveData->setToolTip(QStringLiteral("Save the inputs as a data file that \"Input Data File\" loads back"));
    connect(SaveData, &QPushButton::clicked, this, &TForm1::SaveDataClick);

    ResetDefaults = new QPushButton(QStringLiteral("Reset to defaults"), &page);
    ResetDefaults->setObjectName(QStringLiteral("ResetDefaults"));
    ResetDefaults->setGeometry(ResetDefaultsPlace);
    ResetDefaults->setToolTip(QStringLiteral("Put the default text back into every field of every page"));
    connect(ResetDefaults, &QPushButton::clicked, this, &TForm1::ResetDefaultsClick);

    // Reopens the results of the last completed run; there are none before the first.
    ResultsButton = new QPushButton(QStringLiteral("Results"), &page);
    ResultsButton->setObjectName(QStringLiteral("ResultsButton"));
    ResultsButton->setGeometry(ResultsPlace);
    ResultsButton->setEnabled(false);
    connect(ResultsButton, &QPushButton::clicked, this, &TForm1::ResultsClick);

    // Sweeps and the speed search on the inputs now in the sheet. The strip of added buttons is
    // full, and the pages' own controls keep their places: it sits at the end of the tab bar,
    // in reach from every page.
    StudiesButton = new QPushButton(QStringLiteral("Studies…"));
    StudiesButton->setObjectName(QStringLiteral("StudiesButton"));
    TabbedNotebook1->setCornerWidget(StudiesButton, Qt::TopRightCorner);
    StudiesButton->setToolTip(
        QStringLiteral("Sweep one or two fields, or find the fastest speed that dries the coating"));
    connect(StudiesButton, &QPushButton::clicked, this, &TForm1::StudiesClick);
}

void TForm1::setupFileBrowser(QWidget& page)
{
    DriveComboBox1 = new QComboBox(&page);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(384, 309, 146, 19);
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) {
            roots << volume.rootPath();
        }
    }
    roots.sort();
    roots.removeDuplicates();
    DriveComboBox1->addItems(roots);
    connect(DriveComboBox1, &QComboBox::activated, this, &TForm1::DriveComboBox1Change);

    DirectoryListBox1 = new DirectoryList(&page);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(383, 335, 149, 152);
    connect(DirectoryListBox1, &DirectoryList::directoryChanged, this, &TForm1::DirectoryListBox1Change);

    FileListBox1 = new FileList(&page);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(550, 335, 138, 152);
}

void TForm1::setupPicture(QWidget& page)
{
    auto* panel = new QFrame(&page);
    panel->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    panel->setGeometry(368, 11, 315, 116);
    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image1"));
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->setGeometry(4, 4, 307, 108);  // the picture is larger: its right and bottom edges stay hidden
    image->setPixmap(OvenPicture());
}

// Enter in a field of the first page runs, as a click on the run button does.
void TForm1::connectEnterToRun()
{
    for (const FieldInfo& field : velmora::SheetFields()) {
        if (field.Page != SheetPage::Zone1) {
            continue;
        }
        auto* edit = findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(field.Number));
        connect(edit, &QLineEdit::returnPressed, BitBtn1, &QPushButton::click);
    }
}

// Tab goes through the first page as the eye reads it: the zone-1 and zone-2 fields, the
// accuracy and the save file name, the run and file buttons, close, then the browser.
void TForm1::setupTabOrder()
{
    std::vector<QWidget*> chain;
    for (const FieldInfo& field : velmora::SheetFields()) {
        if (field.Page == SheetPage::Zone1) {
            chain.push_back(findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(field.Number)));
        }
    }
    chain.insert(chain.end(), {BitBtn1, InputData, SaveData});
    // A results button, where the window has one, belongs with the file buttons.
    if (auto* results = findChild<QPushButton*>(QStringLiteral("ResultsButton"))) {
        chain.push_back(results);
    }
    if (StudiesButton) {
        chain.push_back(StudiesButton);
    }
    chain.insert(chain.end(), {BitBtn2, DriveComboBox1, DirectoryListBox1, FileListBox1, ResetDefaults});
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

void TForm1::watchFields()
{
    for (const FieldInfo& field : velmora::SheetFields()) {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(field.Number));
        connect(edit, &QLineEdit::textChanged, this, &TForm1::fieldEdited);
        if (velmora::IsMaterialConstant(field.Number)) {
            connect(edit, &QLineEdit::textEdited, this, &TForm1::constantEdited);
        }
    }
    connect(findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(velmora::SolventField)), &QLineEdit::textChanged, this,
            &TForm1::materialChanged);
}

// The field itself stays in the sheet (hidden), so that loading, saving and the title's
// change mark treat it like any other; the combo box shows it and lets the user choose.
QWidget* TForm1::addMaterialChoice(const FieldInfo& field, QWidget& parent)
{
    QFrame* panel = addSunkenPanel(parent);
    auto* line = static_cast<QHBoxLayout*>(panel->layout());
    line->addWidget(addCaption(field.Label, *panel), 1);
    QLineEdit* hidden = addField(field, *panel);
    hidden->setGeometry(1, 1, 1, 1);
    hidden->hide();

    SolventComboBox = new QComboBox(panel);
    SolventComboBox->setObjectName(QStringLiteral("SolventComboBox"));
    SolventComboBox->setFixedHeight(RowHeight - 2);
    const velmora::SolventLibrary* library = velmora::InstalledLibrary();
    SolventComboBox->addItem(fromUtf8(velmora::MaterialName(velmora::BuiltinMaterial, library)),
                             fromUtf8(velmora::BuiltinMaterial));
    if (library != nullptr) {
        for (const velmora::SolventEntry& entry : library->Entries) {
            if (entry.Key != velmora::BuiltinMaterial) {
                SolventComboBox->addItem(fromUtf8(entry.Name), QString::fromStdString(entry.Key));
            }
        }
    }
    SolventComboBox->addItem(QStringLiteral("Custom constants"), fromUtf8(velmora::CustomMaterial));
    SolventComboBox->setToolTip(QStringLiteral("The solvent: a solvent of the library fills its constants, "
                                               "\"Custom constants\" opens all ten for typing"));
    line->addWidget(SolventComboBox);
    connect(SolventComboBox, &QComboBox::activated, this, &TForm1::MaterialComboActivated);
    return panel;
}

void TForm1::MaterialComboActivated(int index)
{
    velmora::ChooseMaterial(sheet_, SolventComboBox->itemData(index).toString().toStdString(),
                            velmora::InstalledLibrary());
}

void TForm1::materialChanged()
{
    const std::string key = sheet_.text(velmora::SolventField);
    const bool builtin = velmora::IsBuiltinMaterial(key);
    for (const int field : velmora::MaterialConstantFields) {
        findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(field))->setEnabled(!builtin);
    }
    if (SolventComboBox == nullptr) {
        return;
    }
    int index =
        SolventComboBox->findData(QString::fromStdString(builtin ? std::string(velmora::BuiltinMaterial) : key));
    if (index < 0) {
        index = SolventComboBox->findData(fromUtf8(velmora::CustomMaterial));
    }
    const QSignalBlocker quiet(SolventComboBox);
    SolventComboBox->setCurrentIndex(index);
}

void TForm1::constantEdited()
{
    const std::string key = sheet_.text(velmora::SolventField);
    if (!velmora::IsBuiltinMaterial(key) && key != velmora::CustomMaterial) {
        sheet_.setText(velmora::SolventField, std::string(velmora::CustomMaterial));
    }
}

QGroupBox* TForm1::addFieldGroup(QWidget& parent, std::string_view caption, const QRect& place,
                                 const QColor& captionColor, RowWidth rowWidth)
{
    auto* group = new QGroupBox(fromUtf8(caption), &parent);
    group->setGeometry(place);
    if (captionColor.isValid()) {
        SetColor(*group, QPalette::WindowText, captionColor);
    }
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(4, 2, 4, 4);
    rows->setSpacing(1);

    std::vector<const FieldInfo*> fields;
    for (const FieldInfo& field : velmora::SheetFields()) {
        if (field.Group == caption) {
            fields.push_back(&field);
        }
    }
    // Fields that share a row form one formula line.
    for (std::size_t first = 0, end = 0; first < fields.size(); first = end) {
        for (end = first + 1; end < fields.size() && fields[end]->Row == fields[first]->Row;) {
            ++end;
        }
        const std::span<const FieldInfo* const> row(fields.data() + first, end - first);
        const bool single = row.size() == 1 && row[0]->Suffix.empty();
        if (single && row[0]->Number == velmora::SolventField) {
            QWidget* panel = addMaterialChoice(*row[0], *group);
            panel->setFixedWidth(ShortRowWidth + 180);
            rows->addWidget(panel, 0, Qt::AlignLeft);
        } else if (single && row[0]->Label.empty()) {
            rows->addWidget(addField(*row[0], *group));
        } else if (single) {
            QWidget* panel = addLabelPanel(*row[0], *group);
            if (rowWidth == RowWidth::Short) {
                panel->setFixedWidth(ShortRowWidth);
                rows->addWidget(panel, 0, Qt::AlignLeft);
            } else {
                rows->addWidget(panel);
            }
        } else {
            rows->addWidget(addFormulaLine(row, *group));
        }
    }
    rows->addStretch();
    return group;
}

// The field at the right end of a sunken panel captioned with its label.
QWidget* TForm1::addLabelPanel(const FieldInfo& field, QWidget& parent)
{
    QFrame* panel = addSunkenPanel(parent);
    auto* line = static_cast<QHBoxLayout*>(panel->layout());
    line->addWidget(addCaption(field.Label, *panel), 1);
    line->addWidget(addField(field, *panel));
    return panel;
}

// A formula spelled out in a sunken panel, its constants as fields between the fixed pieces.
QWidget* TForm1::addFormulaLine(std::span<const FieldInfo* const> pieces, QWidget& parent)
{
    QFrame* panel = addSunkenPanel(parent);
    auto* line = static_cast<QHBoxLayout*>(panel->layout());
    for (const FieldInfo* field : pieces) {
        if (!field->Label.empty()) {
            line->addWidget(addCaption(field->Label, *panel));
        }
        line->addWidget(addField(*field, *panel));
        if (!field->Suffix.empty()) {
            line->addWidget(addCaption(field->Suffix, *panel));
        }
    }
    line->addStretch();
    return panel;
}

QLineEdit* TForm1::addField(const FieldInfo& field, QWidget& parent)
{
    auto* edit = new QLineEdit(QString::fromStdString(velmora::DefaultText(field, session_.DecimalSeparator)), &parent);
    edit->setObjectName(QStringLiteral("Edit%1").arg(field.Number));
    edit->setFont(PixelFont(13));
    edit->setFixedHeight(RowHeight - 2);
    if (!field.Label.empty() || !field.Suffix.empty()) {
        edit->setFixedWidth(field.Page == SheetPage::General ? WideFieldWidth : FieldWidth);
    }
    SetColor(*edit, QPalette::Text, Qt::black);  // a disabled field keeps its text readable on grey
    edit->setEnabled(field.Enabled);
    sheet_.attach(field.Number, *edit);
    return edit;
}
