#pragma once
// SettingsDialog: the controller window (renderer choice, installed products, report, resets).
#include <QDialog>

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override = default;

    void initUI();
};
