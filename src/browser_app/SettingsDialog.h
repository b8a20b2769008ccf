#pragma once
// SettingsDialog: the controller window. The "Status" tab shows which plug-in bundles are
// installed and the versions the install recorded, describes each product and resets its
// recent-preset lists or the browser's saved window state; the "Render Controller" tab sets
// the renderer choice and the render mode in the shared render-settings store, which every
// plug-in and the browser read when they start. "Export Text Report" writes "report.txt" and
// opens it. Everything runs on the GUI thread.
#include "browser_app/UiSettingsDialog.h"

#include <QDialog>
#include <QString>

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The plug-in bundles the status rows count, in this order.
    enum Bundle {
        bundleTessaro, bundleTessaroG, bundleFondelle, bundleBrumelo, bundleCubrix, bundleCinevraPro,
        bundleCinevra, bundleTintolo, bundleTintoloT, bundleSmirloPro, bundleHazwitPro, bundleKenloPro,
        bundleEffscope, bundleTranscope, bundleCount
    };
    // The status rows, top to bottom.
    enum Row { rowFondelle, rowTessaro, rowBrumelo, rowCubrix, rowMirabellion, rowCinevra, rowClarivo, rowCommon };

    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    void initUI();
    void getInitialState();
    void updateStatus();
    void saveRS();

    // The report's text as "Export Text Report" writes it.
    QString reportText() const;

    Ui_SettingsDialog* ui = nullptr;
    bool installed[bundleCount] = {};
    unsigned stored_renderer = 1;
    unsigned stored_mode = 1;
    const unsigned default_renderer = 1;
    const unsigned default_mode = 1;
    int initial_tab = 0;

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_c_clicked();
    void on_pushButton_e_clicked();
    void on_label_linkActivated(const QString& link);
    void on_tabWidget_tabBarClicked(int index);
    void status_label_linkActivated(const QString& link);
    void on_tabWidget_customContextMenuRequested(const QPoint& pos);
    void on_pushButton_rsapl_clicked();
    void on_pushButton_rsrst_clicked();

private:
    // Hands a link to the desktop opener; the window says when nothing could open it.
    void open_link(const QString& link, const QByteArray& target);
    // A row's status with the version joined by `join` (", V" on the tab, ", " in the report).
    QString row_status(int row, const char* join) const;
    bool row_installed(int row) const;
    // The status row whose name or status label lies under the screen point, or -1.
    int row_at(const QPoint& globalPos) const;
};

// Finds the key in the text and the "<string>" value after it (at most 80 characters, not
// empty); on success the value is that text plus one blank and the result is 1, else 0 with
// the value unchanged.
int getXmlKey(const QString& text, const QString& key, QString& value);

// The version texts of the status rows (at most 7 characters each), then the never-read
// version of the report's browser line.
extern char g_versionTexts[9][8];
