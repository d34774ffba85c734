#pragma once
// What the feeder and the 0.4 kV line scheme editor windows share: the form,
// the pop-up menus and their dispatch to the scene, delete, stacking order,
// labels on and off, find, zoom, background colour, navigation, a new layout,
// the update, and the save of the scheme and of the changed rows.
#include "SchemeScene.h"
#include "WindowBinding.h"

#include "ui_CGraph_DMS.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

class SchemeEditorWindow : public QWidget, public Ui_CGraph_DMS
{
    Q_OBJECT
public:
    ~SchemeEditorWindow() override;

    SchemeScene *scene() const { return m_pSchemeScene; }
    // Row edits, a drawing or a background not saved yet.
    bool hasUnsavedChanges() const;
    const SchemeObject &object() const { return m_Object; }

    QPointF m_MenuScreenPos;
    QString m_BkRgb = "RGB(232,232,232)";
    int m_ScaleIndex = 2;

public slots:
    void slot_NodeMenu(QPointF p, QString key, QGraphicsItem *item);
    void slot_BranchMenu(QPointF p, QString key, QGraphicsItem *item);
    virtual void slot_NodeExec(int code) = 0;
    void slot_BranchExec(int code);
    // Rows of the object saved by another window: read again, or a warning
    // when the editor holds row changes of its own.
    void rowsSavedElsewhere();

protected slots:
    void deleteItem();
    void bringToFront();
    void sendToBack();
    void sceneScaleChanged(QString scale);
    void slot_Scale_minus();
    void slot_Scale_plus();
    void slot_Scale_Matrix();
    void bkGroundButtonTriggered();
    void slot_colorBkgSelected(QColor colorBkg);
    void slot_SaveGraph();
    void slot_ParamShow();
    void slot_Update();
    void slot_CreateSxem();
    void slot_NavigateButton();
    void slot_Navigate(QPointF p);
    void FindButtonTriggered();

protected:
    explicit SchemeEditorWindow(const SchemeObject &object);
    // Second half of the construction, once the derived window has made its
    // scene and menus: connections, title, loading, toolbar, background.
    void setUp(SchemeScene *scene, QWidget *nodeMenu, QWidget *branchMenu);

    // The new content of the scheme file with the record merged in; false
    // (the reason shown) when it may not be written.
    virtual bool schemeFileWrite(const SxemaFid &record, FileWrite *out) = 0;
    // Does find look at objects of this kind (4 line sections, 2 transformers)?
    virtual bool findsKind(int kind) const = 0;
    // Saves the scheme and the changed rows as one commit; one message on
    // success.
    bool SaveGraphToXML();
    // Before rows are written: the elements added or given another brand
    // here whose brand the reference book lacks (none given, or a name the
    // book has not, a transformer's within the voltage band of the feeder)
    // are named and the user asked whether to save them so; true to go on.
    bool brandsAccepted();
    // Whether the object's own row (fider, or fider04 for a line) is still in
    // the model open now; a warning when it was deleted meanwhile.
    bool objectInModel() const { return m_Binding.mayWrite(); }
    // The first selected item above (or below) everything it touches.
    void restack(bool front);
    // Unsaved changes are asked about; a closed editor goes, so that the
    // next request reads the files anew.
    void closeEvent(QCloseEvent *event) override;

    SchemeObject m_Object;
    SchemeScene *m_pSchemeScene = nullptr;
    QWidget *m_pNodeMenuWidget = nullptr;
    QWidget *m_pBranchMenuWidget = nullptr;
    QString m_SavedBk;   // background colour text as opened or saved last
    // bound to the feeder or 0.4 kV line: commands on it close the editor first
    WindowBinding m_Binding{this};
};

// One editor window of class W per object: the open one is shown and
// raised, or a new one is made.
template <class W> W *schemeEditorFor(const SchemeObject &object)
{
    static QHash<QString, QPointer<W>> open;
    if (W *w = open.value(object.id())) {
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    auto *w = new W(object);
    open.insert(object.id(), w);
    return w;
}
