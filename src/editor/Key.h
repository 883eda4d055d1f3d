// The small window that lists the main keys. Created hidden with the main
// window; F2 shows and hides it, from the editor and from the window itself.
#pragma once

#include <QWidget>

class QLabel;

class TKeyForm : public QWidget {
    Q_OBJECT

public:
    explicit TKeyForm(QWidget* parent = nullptr);

    // The list of keys, a line each, with CR LF between the lines.
    static QString KeyText();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLabel* FKeyList = nullptr;
};
