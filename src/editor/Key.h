// The small window that lists the main keys. Created hidden with the main
// window; F2 shows and hides it, from the editor and from the window itself.
#pragma once

#include <QWidget>

class QLabel;

class TKeyForm : public QWidget {
    Q_OBJECT

public:
    explicit TKeyForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    static QString KeyText();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
