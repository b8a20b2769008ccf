/*
 * Builds a window of two scrolling tab pages above a button row and a report line. setupUi fills
 * each page while it has no parent, wraps it with Scrolled and hands the wrapper to the tab
 * widget, which passes ownership to Qt's parent tree. retranslateUi then sets the fixed texts, and
 * the slots are connected last. The product names, the help texts and the combo box entries are
 * left empty for the user of the form. Call setupUi once, before using the pointers.
 */
#pragma once
// The controller window's form, written by hand: a "Status" tab with one row per product, a
// "Render Controller" tab with the renderer choice and render mode, and the bottom buttons.
// Slots are connected by object name.
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTabWidget>

class Ui_SettingsDialog {
public:
    // Sizes both label arrays and the loop that fills them. The row from which status texts wrap
    // is a separate number in setupUi.
    static constexpr int kRows = 8;

    QGridLayout* gridLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab_status = nullptr;
    QGridLayout* gridLayout_status = nullptr;
    QGridLayout* gridLayout_rows = nullptr;
    // Entry i here and entry i of status_labels are the two cells of grid row i.
    QLabel* name_labels[kRows] = {};
    QLabel* status_labels[kRows] = {};
    QLabel* label_shelp = nullptr;
    QWidget* tab_render = nullptr;
    QGridLayout* gridLayout_render = nullptr;
    QLabel* label_dr = nullptr;
    QComboBox* comboBox_dr = nullptr;
    QLabel* label_rs = nullptr;
    QComboBox* comboBox_rs = nullptr;
    QLabel* label = nullptr;
    QLabel* label_dc = nullptr;
    QComboBox* comboBox_dc = nullptr;
    QLabel* label_tl = nullptr;
    QComboBox* comboBox_tl = nullptr;
    QPushButton* pushButton_rsapl = nullptr;
    QPushButton* pushButton_rsrst = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* pushButton_e = nullptr;
    QPushButton* pushButton_ok = nullptr;
    QPushButton* pushButton_c = nullptr;
    // Where the last text report went (or why it could not be written).
    QLabel* label_report = nullptr;

    // A tab's page in a frameless scroll area: on a screen too small for the page, the page
    // scrolls and the window still fits with its buttons in reach.
    static QScrollArea* Scrolled(QWidget* page)
    {
        // The page needs its object name beforehand, as the area's name comes from it:
        // "tab_status" gives "tab_status_scroll". The area has no parent until addTab adopts it.
        auto* area = new QScrollArea();
        area->setObjectName(page->objectName() + "_scroll");
        area->setFrameShape(QFrame::NoFrame);
        // The page fills the viewport while there is room and scrolls once the viewport is smaller
        // than the page's minimum size; otherwise it would stay at its own size.
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Takes ownership of the page, whose layout must already be set or the page would not
        // show.
        area->setWidget(page);
        // This has to follow setWidget, which switches the page's background filling on. With both
        // fills off, the tab's own background shows through.
        page->setAutoFillBackground(false);
        area->viewport()->setAutoFillBackground(false);
        return area;
    }

    // Expects a dialog without a layout, as gridLayout is installed as its top-level one.
    void setupUi(QDialog* SettingsDialog)
    {
        SettingsDialog->setObjectName("SettingsDialog");
        SettingsDialog->resize(673, 480);
        gridLayout = new QGridLayout(SettingsDialog);
        gridLayout->setObjectName("gridLayout");

        tabWidget = new QTabWidget(SettingsDialog);
        tabWidget->setObjectName("tabWidget");
        tabWidget->setContextMenuPolicy(Qt::CustomContextMenu);

        tab_status = new QWidget();
        tab_status->setObjectName("tab_status");
        gridLayout_status = new QGridLayout(tab_status);
        gridLayout_rows = new QGridLayout();
        gridLayout_rows->setHorizontalSpacing(16);
        gridLayout_rows->setColumnStretch(0, 1);
        // Names and states share the width 1 to 3: of 416 pixels, 16 go to the gap and 400 split
        // into 100 and 300, unless a label needs more.
        gridLayout_rows->setColumnStretch(1, 3);
        for (int row = 0; row < kRows; ++row) {
            QLabel* name = new QLabel(tab_status);
            name->setObjectName(QString("label_name%1").arg(row));
            name->setAlignment(Qt::AlignRight | Qt::AlignTop);
            // Name texts are read as HTML, so a literal "<" or "&" in one has to be escaped.
            name->setTextFormat(Qt::RichText);
            // A right click on a name is left to the parent widgets, up to tabWidget, whose custom
            // policy turns it into a signal.
            name->setContextMenuPolicy(Qt::NoContextMenu);
            name_labels[row] = name;
            QLabel* status = new QLabel(tab_status);
            status->setObjectName(QString("label_status%1").arg(row));
            status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Rows 0 to 4 stay on one line, so a long text there widens the page; rows 5 to 7
            // break theirs instead.
            status->setWordWrap(row >= 5);
            status_labels[row] = status;
            gridLayout_rows->addWidget(name, row, 0);
            gridLayout_rows->addWidget(status, row, 1);
        }
        gridLayout_status->addLayout(gridLayout_rows, 0, 0);
        label_shelp = new QLabel(tab_status);
        label_shelp->setObjectName("label_shelp");
        label_shelp->setWordWrap(true);
        label_shelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label_shelp->setTextFormat(Qt::RichText);
        gridLayout_status->addWidget(label_shelp, 1, 0);
        // An empty row that takes the spare height, keeping the labels together at the top.
        gridLayout_status->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
        // The title is set later by index, so the order of the addTab calls matters: this page is
        // 0 and the render page is 1.
        tabWidget->addTab(Scrolled(tab_status), QString());

        tab_render = new QWidget();
        tab_render->setObjectName("tab_render");
        gridLayout_render = new QGridLayout(tab_render);
        // Label and list come in as references to the member pointers, so the new widgets land in
        // the members. Inside, "label" is the parameter and hides the member of that name. The
        // page and its grid must exist before the first call.
        auto addRow = [this](int row, QLabel*& label, const char* labelName, QComboBox*& list, const char* listName) {
            label = new QLabel(tab_render);
            label->setObjectName(labelName);
            list = new QComboBox(tab_render);
            list->setObjectName(listName);
            gridLayout_render->addWidget(label, row, 0);
            gridLayout_render->addWidget(list, row, 1);
        };
        addRow(0, label_dr, "label_dr", comboBox_dr, "comboBox_dr");
        addRow(1, label_rs, "label_rs", comboBox_rs, "comboBox_rs");
        label = new QLabel(tab_render);
        label->setObjectName("label");
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        // The text can be copied, and a clicked link is reported by the linkActivated signal,
        // since opening external links is not turned on.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        // One row high and two columns wide, between the renderer rows and the mode rows.
        gridLayout_render->addWidget(label, 2, 0, 1, 2);
        addRow(3, label_dc, "label_dc", comboBox_dc, "comboBox_dc");
        addRow(4, label_tl, "label_tl", comboBox_tl, "comboBox_tl");
        pushButton_rsapl = new QPushButton(tab_render);
        pushButton_rsapl->setObjectName("pushButton_rsapl");
        pushButton_rsrst = new QPushButton(tab_render);
        pushButton_rsrst->setObjectName("pushButton_rsrst");
        gridLayout_render->addWidget(pushButton_rsapl, 5, 0);
        gridLayout_render->addWidget(pushButton_rsrst, 5, 1);
        gridLayout_render->setColumnStretch(0, 1);
        gridLayout_render->setColumnStretch(1, 1);
        gridLayout_render->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0);
        tabWidget->addTab(Scrolled(tab_render), QString());
        gridLayout->addWidget(tabWidget, 0, 0);

        horizontalLayout = new QHBoxLayout();
        pushButton_e = new QPushButton(SettingsDialog);
        pushButton_e->setObjectName("pushButton_e");
        horizontalLayout->addWidget(pushButton_e);
        // Nested so that OK and Cancel form one group beside the export button.
        horizontalLayout_2 = new QHBoxLayout();
        pushButton_ok = new QPushButton(SettingsDialog);
        pushButton_ok->setObjectName("pushButton_ok");
        pushButton_c = new QPushButton(SettingsDialog);
        pushButton_c->setObjectName("pushButton_c");
        horizontalLayout_2->addWidget(pushButton_ok);
        horizontalLayout_2->addWidget(pushButton_c);
        horizontalLayout->addLayout(horizontalLayout_2);
        gridLayout->addLayout(horizontalLayout, 1, 0);
        label_report = new QLabel(SettingsDialog);
        label_report->setObjectName("label_report");
        label_report->setWordWrap(true);
        // Lets the user copy the message, for example a path in it.
        label_report->setTextInteractionFlags(Qt::TextSelectableByMouse);
        gridLayout->addWidget(label_report, 2, 0);

        // Comes after both addTab calls and the creation of the widgets, because it uses tab
        // indexes and dereferences the pointers.
        retranslateUi(SettingsDialog);
        QMetaObject::connectSlotsByName(SettingsDialog);
    }

    void retranslateUi(QDialog* SettingsDialog)
    {
        SettingsDialog->setWindowTitle("Velquin FX Controller");
        tabWidget->setTabText(0, "Status");
        tabWidget->setTabText(1, "Render Controller");
        // Running this again puts "Unknown" over states already shown, so they must be filled in
        // afterwards.
        for (QLabel* status : status_labels)
            status->setText("Unknown");
        label_dr->setText("Default Renderer:");
        label_rs->setText("Render via:");
        label_dc->setText("16 and 32-bit color:");
        label_tl->setText("Tiling:");
        pushButton_rsapl->setText("Apply changes");
        pushButton_rsrst->setText("Reset to default");
        pushButton_e->setText("Export Text Report");
        pushButton_ok->setText("OK");
        pushButton_c->setText("Cancel");
    }
};
