/*
 * Builds the widget tree of a modal window: a tree beside a graphics view stacked on an icon list,
 * with a row of progress bar, combo box and two buttons underneath. setupUi makes the widgets and
 * nests them through splitters and layouts, calls retranslateUi for the texts and connects the
 * slots last. It is meant to run once on a fresh dialog, before the pointers are used, since they
 * are null until then. The dialog owns the widgets through Qt's parent tree, so this object frees
 * nothing.
 */
#pragma once
// The browser window's form, written by hand: widgets, layouts and object names as the
// window's slots expect them (slots are connected by object name).
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

class Ui_Dialog {
public:
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    // The outer splitter, which divides left from right; the member named splitter is nested in it
    // and divides top from bottom.
    QSplitter* splitter_2 = nullptr;
    QTreeView* treeView = nullptr;
    QSplitter* splitter = nullptr;
    QGraphicsView* graphicsView = nullptr;
    QListView* listView = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QProgressBar* progressBar = nullptr;
    QComboBox* comboBox = nullptr;
    QPushButton* pushButton_2 = nullptr;
    QPushButton* pushButton = nullptr;

    // Dialog must not be null or have a layout yet: Qt refuses a second layout on the same widget.
    void setupUi(QDialog* Dialog)
    {
        Dialog->setObjectName("Dialog");
        Dialog->setModal(true);
        Dialog->resize(1080, 800);
        Dialog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        Dialog->setSizeGripEnabled(false);

        horizontalLayout_2 = new QHBoxLayout(Dialog);
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        // Made without a parent; addLayout at the end puts it under horizontalLayout_2.
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName("verticalLayout");

        splitter_2 = new QSplitter(Dialog);
        splitter_2->setObjectName("splitter_2");
        splitter_2->setOrientation(Qt::Horizontal);
        // A dragged handle stops at a pane's minimum size, 96 pixels for the tree, instead of
        // folding the pane away.
        splitter_2->setChildrenCollapsible(false);
        splitter_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

        treeView = new QTreeView(splitter_2);
        treeView->setObjectName("treeView");
        treeView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        treeView->setMinimumSize(96, 96);
        treeView->setMouseTracking(false);
        treeView->setContextMenuPolicy(Qt::CustomContextMenu);
        treeView->header()->setVisible(false);
        // The parent argument has already put the tree in the splitter; adding it again moves it
        // to the end, so the order stays tree, then right pane.
        splitter_2->addWidget(treeView);

        splitter = new QSplitter(splitter_2);
        splitter->setObjectName("splitter");
        splitter->setOrientation(Qt::Vertical);
        splitter->setChildrenCollapsible(false);
        QSizePolicy splitterPolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // The tree has stretch 0, so when the window grows by 200 pixels the right pane takes them
        // and the tree keeps its width. The policy is copied by setSizePolicy, so the stretch is
        // set first.
        splitterPolicy.setHorizontalStretch(1);
        splitter->setSizePolicy(splitterPolicy);
        splitter_2->addWidget(splitter);

        graphicsView = new QGraphicsView(splitter);
        graphicsView->setObjectName("graphicsView");
        graphicsView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        graphicsView->setMinimumSize(128, 72);
        graphicsView->setMouseTracking(false);
        graphicsView->setContextMenuPolicy(Qt::CustomContextMenu);
        graphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        graphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        graphicsView->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
        splitter->addWidget(graphicsView);

        listView = new QListView(splitter);
        listView->setObjectName("listView");
        listView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        listView->setMinimumSize(128, 96);
        listView->setMouseTracking(false);
        listView->setContextMenuPolicy(Qt::CustomContextMenu);
        listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        listView->setMovement(QListView::Static);
        listView->setResizeMode(QListView::Adjust);
        listView->setLayoutMode(QListView::Batched);
        // With 35 items the view lays out 10, 10, 10 and 5, returning to the event loop between
        // batches; later items have no place until their batch is done.
        listView->setBatchSize(10);
        listView->setSpacing(0);
        // Icon mode by itself would bring free movement and a fixed layout; Static and Adjust
        // survive because they were set explicitly.
        listView->setViewMode(QListView::IconMode);
        // The view measures one item and uses that size for the rest, so the items must really be
        // equally large.
        listView->setUniformItemSizes(true);
        // The scroll bar always takes its place: in an adjusting icon view whose width is just
        // where the bar comes and goes, each finished layout showed the bar, the narrower view
        // laid everything out again, which hid it, and so on for ever, with the items past the
        // first batches never placed.
        listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        splitter->addWidget(listView);

        verticalLayout->addWidget(splitter_2);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        progressBar = new QProgressBar(Dialog);
        progressBar->setObjectName("progressBar");
        // A new progress bar stands below its minimum and shows no text; 0 makes it read 0%.
        progressBar->setValue(0);
        progressBar->setAlignment(Qt::AlignCenter);
        progressBar->setTextVisible(true);
        horizontalLayout->addWidget(progressBar);
        comboBox = new QComboBox(Dialog);
        comboBox->setObjectName("comboBox");
        comboBox->setAutoFillBackground(false);
        horizontalLayout->addWidget(comboBox);
        pushButton_2 = new QPushButton(Dialog);
        pushButton_2->setObjectName("pushButton_2");
        pushButton_2->setFlat(false);
        // Buttons in a dialog are auto-default, so a focused Cancel would take the Enter key; with
        // this off, Enter goes to pushButton, the default.
        pushButton_2->setAutoDefault(false);
        pushButton_2->setDefault(false);
        horizontalLayout->addWidget(pushButton_2);
        pushButton = new QPushButton(Dialog);
        pushButton->setObjectName("pushButton");
        pushButton->setFlat(false);
        pushButton->setDefault(true);
        horizontalLayout->addWidget(pushButton);
        verticalLayout->addLayout(horizontalLayout);

        horizontalLayout_2->addLayout(verticalLayout);

        // The graphics view was created between these two; this makes Tab go from the tree
        // straight to the list.
        QWidget::setTabOrder(treeView, listView);
        retranslateUi(Dialog);
        // Must follow the naming of the widgets: a slot such as on_pushButton_clicked is matched
        // by searching the dialog's children. A second call would connect the slots twice.
        QMetaObject::connectSlotsByName(Dialog);
    }

    // Needs both buttons to exist. It changes texts and no object names, so it can run again
    // without touching the connections.
    void retranslateUi(QDialog* Dialog)
    {
        Dialog->setWindowTitle("Dialog");
        pushButton_2->setText("Cancel");
        pushButton->setText("Open");
    }
};
