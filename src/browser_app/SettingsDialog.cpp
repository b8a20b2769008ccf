#include "browser_app/SettingsDialog.h"

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("SettingsDialog");
}

void SettingsDialog::initUI()
{
    setWindowTitle("Velquin FX");
}
