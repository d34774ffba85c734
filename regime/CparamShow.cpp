/*
 * Gathers the ticked boxes into a list of codes and emits it whenever CheckParamButton is clicked;
 * with nothing ticked the emitted list is empty.
 */
#include "CparamShow.h"

CparamShow::CparamShow(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    connect(ui.CheckParamButton, &QPushButton::clicked, this, &CparamShow::Param_OK);
}

void CparamShow::Param_OK()
{
    QStringList param;
    if (ui.checkLin_P->isChecked())
        param << "PTK";
    if (ui.check_DP->isChecked())
        param << "DP";
    if (ui.checkLin_I->isChecked())
        param << "ITK";
    if (ui.checkLin_dU->isChecked())
        param << "DU";
    emit signalCheckParamButton(param);
}
