#pragma once
// What the level windows (enterprise, district, supply centre, feeder) need
// of the object tree that opens them. The tree implements it; the windows
// layer does not depend on the application layer.
class QWidget;

class LevelWindowHost
{
public:
    virtual ~LevelWindowHost() = default;
    // Enables (true) or disables (false) the tree's view and editing controls.
    virtual void Refresh(bool enable) = 0;
    // Called from a level window's destructor (level 0 enterprise, 1 district,
    // 2 supply centre, 3 feeder): the tree clears its pointer to the window.
    virtual void levelWindowDestroyed(int level, QWidget *window) = 0;
};
