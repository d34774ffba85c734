#pragma once
// What the feeder scene and the 0.4 kV line scene share: the section rows of
// their object, the scheme record, the building of nodes, lines and labels,
// adding a line section, bend points, new numbers, keyboard and mouse moves,
// the parameter row taken back from a dialog and the save of the rows.
#include "ItemSet.h"
#include "SchemeObjects.h"
#include "SchemeRows.h"
#include "TextParam.h"
#include "SxemaFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "WindowBinding.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QGraphicsScene>
#include <QHash>
#include <QMetaMethod>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVector>

#include <functional>
#include <memory>

class BusItem;
class QGraphicsView;
class TextParam;
class VLKL_Item;

// The object an editor works on, taken when the editor opens and used for
// every later step, whatever the object tree does meanwhile.
struct SchemeObject {
    QStringList keys;    // npes, nres, nzp, nfid (0.4 kV line: and nlin)
    double unom = 0;     // nominal voltage of the feeder's supply centre, kV
    QStringList names;   // the names of the entered chain of objects

    // The current feeder (NPES..NFID, UNOM, pNameRas).
    static SchemeObject currentFeeder();
    // The current 0.4 kV line (NPES..NLIN, UNOM, pNameRas).
    static SchemeObject currentLine04();
    // Text that tells two objects apart.
    QString id() const { return keys.join('\x1f'); }
};

// Sets NPES..NLIN and UNOM to an object's for its lifetime (for the readers
// and layouts that take the current object) and puts the previous values
// back afterwards.
class SchemeKeysScope
{
public:
    explicit SchemeKeysScope(const SchemeObject &object);
    SchemeKeysScope(const SchemeKeysScope &) = delete;
    SchemeKeysScope &operator=(const SchemeKeysScope &) = delete;

private:
    CurrentObjectScope m_Saved;  // puts them back
};

// The section table of a scene and the columns it reads.
struct SectionTable {
    TableShape shape;   // file, columns, leading key columns
    int colName = 0, colStart = 0, colEnd = 0, colKey = 0;
};

class ItemGrid;
class LabelObstacles;

class SchemeScene : public QGraphicsScene, public SchemeObjects
{
    Q_OBJECT
public:
    // parent: the editor window, receiver of the items' menu signals.
    SchemeScene(const SchemeObject &object, const SectionTable &table, QObject *parent);
    ~SchemeScene() override;

    // Voltage class 0..8 of a voltage in kV.
    static int _KU(float u);

    // Reads the object's rows, then its scheme (LoadSxems(0)).
    void LoadModel();
    // 0 stored scheme (or the automatic layout when none is stored),
    // 1 automatic layout anew, 2 the current drawing kept and the rows
    // without an element placed; then the items are built.
    void LoadSxems(int mode);
    // Clears the scene and builds every item from m_Sxema.
    void AddXMLGraph();
    // One label: x, y, kind, grey flag, rotation flag, text, owner key, colour.
    TextParam *TextAdd(int x, int y, int kind, int hide, int orient, QString text, QString key,
                       QColor colour);

    // New node and line section from the node m_pMenuNode.
    void AddLine();
    void AddBranchPoints();
    void DelBranchPoints();
    // Opens the parameter dialog of the section m_MenuKey (kind 4 line
    // section, 2 transformer) at a screen point.
    virtual void ParamUCH(int kind, QPoint screenPos) = 0;
    // Writes the changed rows of the object into its table, with alsoWrite
    // (the scheme file) in the same commit; true when there was nothing to
    // write or the write succeeded.
    bool SaveModel(const QVector<FileWrite> &alsoWrite = {});
    // Next free node number / section key: 1 + the greatest among the rows
    // and the drawn items.
    QString guidNode() const;
    QString guidBranch() const;
    // The greatest node and branch (section) numbers of this scene (kept
    // while nothing but additions changes them).
    qint64 topNode() const;
    qint64 topBranch() const;
    // A/D/W/Z: the selection moves by a step; a node carries its line ends
    // and transformers as under the mouse, a line alone moves whole.
    void moveSelectedItemsByKey(int dx, int dy);
    // What the views show (their scroll range and navigation picture):
    // every item drawn. A build sets it, the edits grow it.
    QRectF viewRect() const { return m_ViewRect; }
    // Sets it on every view of the scene; the scene's own rectangle (that of
    // its item index) is grown well beyond it where it does not hold it,
    // once the objects are a quarter more than when it was last set.
    void setViewRect(const QRectF &rect);
    // The views' rectangle grown to the items an edit touched (their scene
    // rectangle), keeping what the views show where it is.
    void growViewRect(const QRectF &touched);
    // The scene rectangle of the selection and of what moves with it.
    QRectF editedExtent() const;

    // The scheme of the drawing as it stands: rows of the items, topmost
    // first, followed by the rows of the record that were not drawn; the key
    // list is the object's keys (the caller adds the colour text).
    SxemaFid currentRecord() const;
    // After a successful write of the scheme: it becomes the base the
    // drawing is rebuilt from.
    void schemeSaved(const SxemaFid &saved);
    // Does the drawing differ from the one opened or saved last?
    bool drawingChanged() const;
    // Reads the object's rows again (after another window saved them);
    // false when the scene holds unsaved row changes and nothing was read.
    bool reloadRows();

    const SchemeObject &object() const { return m_Object; }
    const SectionTable &table() const { return m_Table; }
    // Class colour and line width (classes beyond the tables take the last entry).
    QColor classColor() const;
    double classWidth() const;
    // A row of m_Rows by key, -1 when none.
    int rowOfKey(const QString &key) const;
    // Offsets from a place, nearest first, in steps of 10 within 600 (where
    // an item finds the nearest free place).
    static const QVector<QPointF> &nearOffsets();

    QColor m_Colors[13];
    double m_LineWidth[8];
    int m_KU = 0;
    int m_SceneWidth = 800;
    int m_SceneHeight = 600;
    bool m_Changed = false;
    QString m_MenuNodeKey;
    QGraphicsItem *m_pMenuNode = nullptr;
    QString m_MenuKey;
    QGraphicsItem *m_pMenuLine = nullptr;
    QPointF m_NodePos;
    QColor m_LineColor;
    QObject *m_pWindow = nullptr;
    QString m_BkText = "RGB(232,232,232)";
    QColor m_BkColor;
    TableRows m_Rows;         // the object's rows as edited
    TableRows m_LoadedRows;   // the object's rows as read or saved last
    QVector<int> m_Origin;    // per row of m_Rows: its row of m_LoadedRows, -1 when added
    TableRead m_ReadStatus = TableRead::Missing;  // of the last read of the rows
    QStringList m_NewLineRow;
    SxemaFid m_Sxema;         // the record the drawing is built from
    SxemaFid m_Undrawn;       // rows of m_Sxema that gave no item
    SxemaFid m_Drawn;         // the drawing as opened or saved last
    // stored label values (xkt, ykt, hide) of objects drawn without a label
    QHash<QString, QStringList> m_Unlabelled;
    QVector<QString> m_Keys, m_Names, m_StartNodes, m_EndNodes;
    QHash<QString, int> m_KeyIndex;
    QVector<QString> m_NodeLabels;
    QHash<QString, int> m_NodeIndex;
    QString m_Mode = "Select";
    QPointF m_LastPos;
    bool m_LeftDown = false;
    // Line labels at their default place: below the line (the 0.4 kV
    // scheme, whose grid is too tight for them beside the node labels) or
    // above it; centred on the line's longest run.
    bool m_LineLabelBelow = false;

signals:
    // The views' rectangle changed (setViewRect).
    void viewRectChanged(const QRectF &rect);

public slots:
    // An edited row from a dialog: replaces the object's row with its key.
    void slot_ParamUCH(QStringList row);

protected:
    // The stored scheme of the object; status tells a damaged file.
    struct StoredScheme {
        SxemaFid record;
        QString bg;
        TableRead status = TableRead::Missing;
    };
    virtual StoredScheme readStoredScheme() const = 0;
    // The automatic layout as the layout reads the table.
    virtual StoredScheme autoLayout() const = 0;
    // The automatic layout of rows the scene holds; drawn: sections whose
    // line rows are not wanted (they come without points).
    virtual SxemaFid layoutRows(const TableRows &rows, const QSet<QString> *drawn = nullptr) const = 0;
    // Whether the layout draws the row as a line (else as a transformer).
    virtual bool layoutLineRow(const QStringList &) const { return true; }
    virtual QString schemeFile() const = 0;
    virtual SchemeRowStyle rowStyle() const = 0;
    // Template rows for new sections, from the object's keys.
    virtual void makeTemplates() = 0;
    // The rectangle of a node added in the editor (the laid-out nodes' size).
    virtual QSizeF newNodeSize() const { return QSizeF(20, 5); }
    // Items beyond nodes and lines (transformers).
    virtual void addExtraItems() {}
    // The views' rectangle a build starts with; items: what the items cover.
    virtual QRectF builtViewRect(const QRectF &items) const { return items; }

    // Reads the object's rows of the table (only those are decoded); fills
    // m_Rows and the indexes.
    void readRows();
    // The indexes of m_Rows; they become the rows as read.
    void indexRows();
    // Appends a row added in the editor.
    void appendRow(const QStringList &row);
    // The object's keys in the table's owner columns.
    QStringList ownerKeys() const;
    // A node item (label and record not included).
    BusItem *makeNode(const QString &key, double x, double y, double w, double h);
    // A line item through the points (record not included).
    VLKL_Item *makeLine(const QVector<QPointF> &pts, const QString &key, const QString &startKey,
                        double penWidth);
    // Connects an item signal to a window slot (queued) when the window has
    // it; slot: the slot's signature.
    void connectToWindow(QObject *item, const QMetaMethod &signal, const char *slot);
    QHash<QByteArray, QMetaMethod> m_WindowSlots;
    // one font for every label, each text measured once
    LabelMeasure m_LabelMeasure;
    QBrush m_NodeBrush;
    QPen m_NodePen;
    // The record of the current drawing with the rows laid out for the
    // sections that have no element.
    SxemaFid updatedRecord() const;
    // Whether the drawing of rec (its lines keyed in lines) has an element
    // for every row and every node of the rows: then the layout adds nothing.
    bool everyRowDrawn(const SxemaFid &rec, const QSet<QString> &lines) const;
    // An object drawn without a label keeps the label values of its row.
    void keepUnlabelled(int kind, const QString &key, const QStringList &row, int xktCol);
    // A row with values out of range, or beyond the item bound: not drawn,
    // saved again as read, and said once per opening.
    void keepInsane(TableRows &undrawn, const QStringList &row);
    // Labels at their default place: each takes the first of its places
    // (top-left corners, the preferred first) that covers no node, label,
    // transformer or line; where every place does, the one that covers
    // least (a node counting most). During a build the places are taken
    // once every item stands; afterwards (an edit) at once.
    void placeDefaultLabel(TextParam *label, QVector<QPointF> places);
    struct PendingLabel {
        TextParam *label;
        QVector<QPointF> places;
    };
    QVector<PendingLabel> m_PendingLabels;
    // Stored line labels that stand beside their line in either turn (how
    // far from it in each), turned once every item is made.
    struct StoredTurn {
        TextParam *label;
        double keptApart, turnedApart;
    };
    QVector<StoredTurn> m_StoredTurns;
    static void turnLabel(TextParam *label, int turn);
    QVector<TextParam *> m_BuiltLabels;   // every label of the build under way
    bool m_Building = false;
    // A build adds its items to the scene once every one stands where it
    // stays (a label moved in the scene is taken out of the item index and
    // put in again, and the scene goes through all its items whenever the
    // waiting window lets events through); anything else at once.
    QVector<QGraphicsItem *> m_BuiltItems;
    void addOrKeep(QGraphicsItem *item);
    // what the build's labels at their default place keep clear of: the
    // nodes, transformers and line runs made (builtRect, builtRuns)
    std::unique_ptr<LabelObstacles> m_BuildObstacles;
    void builtRect(int kind, const QRectF &sceneRect);
    void builtRuns(const QVector<QPointF> &scenePoints);
    // The labels at their default place take theirs; every item made goes
    // into the scene.
    void placeAndAddBuilt();
    // Places of a label: around a node, along a line's run, below a transformer.
    QVector<QPointF> nodeLabelPlaces(const QRectF &node, const QSizeF &label) const;
    // (run: the segment the anchor lies on, as lineLabelAnchor gives it:
    // the places beside it keep clear of it over the label's length where
    // it slants)
    QVector<QPointF> lineLabelPlaces(QPointF anchor, int turn, const QSizeF &label,
                                     const QLineF &run = QLineF()) const;
    // Places of a transformer's label by its symbol (body: its scene
    // rectangle): below it (above it for one turned over its bar), from
    // first on when given, then beside it.
    QVector<QPointF> transformerLabelPlaces(const QRectF &body, const QSizeF &label, bool above,
                                            QPointF first = QPointF()) const;
    // The places of a label by its own item (node, transformer or line),
    // the usual one first; none when its item is not drawn.
    QVector<QPointF> ownLabelPlaces(const TextParam *label) const;
    // The first record of a node drawn in this scene, or null.
    const SORTED_OBJECT_INF *drawnNodeOf(const QString &key) const;
    // Further places of a label around its item (within reach of it, at
    // most 36), where none of its own places is clear.
    QVector<QPointF> furtherLabelPlaces(const TextParam *label, double reach = 36) const;
    // The clearest place of a label: the first of its own places (then of
    // the further ones) that costs nothing (labelCost, and extra when
    // given), else the one that costs least (its cost in *cost).
    QPointF clearestOwnPlace(const TextParam *label, int *cost = nullptr,
                             const std::function<int(const QRectF &)> &extra = {}) const;
    // What covering a rectangle costs a label: a node 1000, another label
    // 100 (one less than 4 units beside it 50), a transformer 150, a line
    // run through it 1 each.
    int labelCost(const TextParam *label, const QRectF &r) const;
    // The labels an edit's new items cover or run through (area: their
    // scene rectangle) move to the clearest of their own places, where one
    // is clearer; returns the scene rectangle of the labels moved.
    // (keep: labels that stay where they are)
    // (skip: labels passed over; stays: whether a label covered stays as
    // it stands)
    QRectF clearLabelsFrom(const QRectF &area, const QVector<const QGraphicsItem *> &added,
                           const ItemSet &skip = {},
                           const std::function<bool(const QGraphicsItem *)> &stays = {});
    // After a move of the items touched (a drag, a key step): the labels of
    // the lines they moved that now stand struck through by a line or far
    // from their line take the clearest of their own places, and the labels
    // the moved items now run through or cover make way; a label that stood
    // so before the move (stoodBadly) stays. Returns the scene rectangle of
    // the labels moved.
    // (carried: labels the move carried with everything about them, which
    // stand as they stood; past: how the items stood before a key step, of
    // which the labels are judged as badlyStanding did)
    struct StepBefore {
        QPointF d;                        // the step: its own items stood d back
        const ItemSet *together;          // the items it moved by itself
        const ItemGrid *bent;             // the lines it bent and their labels, as they stood
    };
    // (makeWay false: no other label makes way, every one being carried)
    QRectF settleLabels(const QList<QGraphicsItem *> &touched, const ItemSet &stoodBadly,
                        const ItemSet &carried = {}, const StepBefore *past = nullptr,
                        bool makeWay = true);
    // The labels of the items moved: of the nodes and transformers, of the
    // lines (with their line), and the lines moved.
    struct MovedOwners {
        ItemSet lines, ofBodies;
        QHash<const QGraphicsItem *, const VLKL_Item *> ofLines;
    };
    MovedOwners movedOwners(const QVector<VLKL_Item *> &lines,
                            const QVector<const QGraphicsItem *> &others) const;
    bool stoodBadlyBefore(const TextParam *label, const StepBefore &past,
                          const MovedOwners &owners) const;
    // The labels near the items touched that stand struck through by a line
    // or far from their own line now (taken before a move).
    ItemSet badlyStanding(const QList<QGraphicsItem *> &touched) const;
    // The items a key step of the selection moves by the step itself, each
    // once (a line whose two ends move with it; not one it bends).
    // (bent: the lines it bends, with their labels)
    ItemSet movedByStep(const QList<QGraphicsItem *> &selected,
                        QVector<QGraphicsItem *> *bent = nullptr) const;
    // Of the labels of the grid of a move, those moved by the step with
    // every item about them (together: the items moved by the step): they
    // stand as they stood, to everything their checks look at.
    // Does a step move every item of the drawing shown by itself?
    bool movesEverything(const ItemSet &together) const;
    ItemSet carriedLabels(const ItemSet &together) const;
    // The items an edit of the mouse or the keys moves: the selection and
    // the item holding the mouse (a handle: its line).
    QList<QGraphicsItem *> movedItems() const;
    // Calls f(item) for the items whose bounding rectangles meet r, in no
    // particular order (from the grid of a move of many items while there is
    // one: of the lines only those with a run within 4 of r).
    template <class F> void forItemsNear(const QRectF &r, F f) const;
    // A line's runs in scene coordinates.
    QVector<QLineF> runsOf(const VLKL_Item *line) const;
    // While alive, a move of many items (touched, and what moves with them)
    // asks a grid of the items about them in place of the scene's index.
    class GridScope
    {
    public:
        // (shift: the grid holds what is about them after a move by it too)
        GridScope(SchemeScene *scene, const QList<QGraphicsItem *> &touched,
                  const QPointF &shift = QPointF());
        ~GridScope();
        GridScope(const GridScope &) = delete;
        GridScope &operator=(const GridScope &) = delete;

    private:
        SchemeScene *m_Scene;
        ItemGrid *m_Grid = nullptr;
    };
    ItemGrid *m_Grid = nullptr;
    // A label placed anew while a grid is asked.
    void labelMoved(QGraphicsItem *label);
    bool m_Dragged = false;   // the mouse moved an item since the press
    ItemSet m_StoodBadly;   // labels standing badly when the drag began
    bool m_Insane = false;
    bool m_InsaneShown = false;
    QString sectionName(const QString &key) const;
    // The section keys at every node, in row order.
    QHash<QString, QVector<QString>> linksByNode() const;
    // The line items of a node's links.
    QVector<VLKL_Item *> linesAt(const BusItem *node) const;
    // Moves the selected items by d; nodes carry the ends of their lines.
    // whole: also their transformers and the selected lines not carried (a
    // key step); otherwise as the move mode of the mouse does.
    void moveSelection(const QPointF &d, bool whole);
    QString startNodeOf(const QString &key) const;
    // The path of a line added at start (from: its first point): right and
    // down to a node 195 right of and 150 below the start, or the first
    // other way that meets nothing.
    QVector<QPointF> freeLinePath(const BusItem *start, const QPointF &from, const QSizeF &nodeSize,
                                  double endDx) const;

    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

    SchemeObject m_Object;
    SectionTable m_Table;

private:
    // A press (or double click) goes to the item SchemeHit finds at the
    // pointer, at the point of it nearest the pointer, through the scene's
    // own handling.
    void pressPicked(QGraphicsSceneMouseEvent *event, bool doubleClick);
    // While the mouse is held on an item reached beside its drawing, the
    // moves are shifted as the press was, so that a drag does not jump.
    void shiftHeld(QGraphicsSceneMouseEvent *event) const;
    QPointF m_PressShift;
    QRectF m_ViewRect;
    QRectF m_IndexRect;   // the scene's own rectangle (of its item index)
    int m_IndexedObjects = 0;   // objects when it was set

    // The greatest numbers of the object's rows in the file (read again
    // after a write of the table), and of this scene; -1: not known.
    qint64 storedTop(NumberKind kind) const;
    mutable qint64 m_TopNode = -1, m_TopBranch = -1;
    mutable qint64 m_StoredTopNode = -1, m_StoredTopBranch = -1;
};

// A scene rectangle grown so that a view can keep showing what it shows
// now (or showed with the viewport transform shownBy), where it shows it.
QRectF keptInView(QRectF r, const QGraphicsView *view);
QRectF keptInView(QRectF r, const QGraphicsView *view, const QTransform &shownBy);
// Scrolls a view so that the scene point corner is at its top left corner again.
void scrollBackTo(QGraphicsView *view, const QPointF &corner);

// What a stored scheme may hold to be drawn; beyond it the file is damaged.
namespace SxLimits {
constexpr double Coord = 1e7;   // positions and label positions
constexpr double Size = 1e5;    // widths and heights (never negative)
constexpr int Points = 1000;    // points of one line section
constexpr int Items = 50000;    // rows of one kind drawn
}

// The waiting window of a scheme's build (opening, a new layout, an update)
// and its step for item done of total (shown every 128 items).
constexpr const char *kBuildTitle = "Построение схемы";
void buildStep(const char *what, int done, int total);

// Is every value of a Node / Line / Transf row within SxLimits?
bool sxNodeSane(const QStringList &row);
bool sxLineSane(const QStringList &row);
bool sxTransfSane(const QStringList &row);

// A number of a scheme row made safe for the items: not finite gives 0,
// the rest is kept within +-1e7.
double sxCoord(const QString &text);
// The same truncated toward zero to a whole number.
int sxWhole(const QString &text);
// A point read from a scheme made safe: sxCoord of its text of six digits.
double sxPointCoord(double v);
