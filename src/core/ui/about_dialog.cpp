#include "core/ui/about_dialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include "core/program_main.h"
#include "platform/sound_sink.h"

namespace korvan {
namespace {

constexpr const char* kLinks[3] = {
    "https://korvanta.example.org/",
    "https://korvanta.example.org/descriptions/",
    "https://korvanta.example.org/forum/",
};

void StyleAsLink(QLabel* label) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(p);
  label->setCursor(Qt::PointingHandCursor);
}

}  // namespace

QPixmap MakeAboutPicture() {
  QPixmap pix(96, 96);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 96, 96);
  g.setColorAt(0, QColor(0x2a, 0x5d, 0x9f));
  g.setColorAt(1, QColor(0x12, 0x2b, 0x4d));
  p.setBrush(g);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(4, 4, 88, 88), 14, 14);
  // A phone outline with a lit screen.
  p.setBrush(QColor(0xe8, 0xee, 0xf5));
  p.drawRoundedRect(QRectF(32, 14, 32, 60), 6, 6);
  p.setBrush(QColor(0x8f, 0xd0, 0x6a));
  p.drawRect(QRectF(36, 20, 24, 26));
  p.setBrush(QColor(0x55, 0x60, 0x70));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p.drawEllipse(QRectF(37 + c * 8, 50 + r * 7, 5, 4));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(11);
  p.setFont(f);
  p.drawText(QRectF(4, 76, 88, 16), Qt::AlignCenter, QStringLiteral("KW 5.4"));
  return pix;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutDialog");
  setWindowTitle(tr("About"));
  setModal(true);
  resize(460, 420);

  aboutPicture = new QLabel(this);
  aboutPicture->setObjectName("AboutPicture");
  aboutPicture->setGeometry(12, 12, 96, 96);

  productLabel = new QLabel(QString::fromUtf8(kProductName.data(), static_cast<qsizetype>(kProductName.size())), this);
  productLabel->setObjectName("ProductLabel");
  QFont big = productLabel->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  productLabel->setFont(big);
  productLabel->setGeometry(120, 12, 320, 26);

  versionLabel = new QLabel(this);
  versionLabel->setObjectName("VersionLabel");
  versionLabel->setGeometry(120, 40, 320, 16);

  const char* texts[4] = {
      "Firmware resource editor and phone tool",
      "",
      "",
      "Descriptions of further firmwares are welcome; the list below shows the models the loaded "
      "descriptions support.",
  };
  const QRect textRects[4] = {{120, 60, 320, 16}, {120, 78, 320, 16}, {12, 124, 436, 30}, {12, 158, 436, 30}};
  for (int i = 0; i < 4; ++i) {
    textLabels[i] = new QLabel(tr(texts[i]), this);
    textLabels[i]->setObjectName(QString("AboutTextLabel%1").arg(i + 1));
    textLabels[i]->setGeometry(textRects[i]);
    textLabels[i]->setWordWrap(i >= 2);
  }

  for (int i = 0; i < 4; ++i) {
    separators[i] = new QFrame(this);
    separators[i]->setObjectName(QString("AboutSeparator%1").arg(i + 1));
    separators[i]->setFrameShape(QFrame::HLine);
    separators[i]->setFrameShadow(QFrame::Sunken);
  }
  separators[0]->setGeometry(12, 116, 436, 2);
  separators[1]->setGeometry(12, 192, 436, 2);
  separators[2]->setGeometry(12, 280, 436, 2);
  separators[3]->setGeometry(12, 374, 436, 2);

  aboutText = new QPlainTextEdit(this);
  aboutText->setObjectName("AboutText");
  aboutText->setReadOnly(true);
  aboutText->setGeometry(12, 200, 436, 74);

  const char* linkTexts[3] = {"Home page", "Descriptions", "Forum"};
  for (int i = 0; i < 3; ++i) {
    linkLabels[i] = new QLabel(tr(linkTexts[i]), this);
    linkLabels[i]->setObjectName(QString("AboutLink%1").arg(i + 1));
    linkLabels[i]->setGeometry(12 + i * 110, 290, 100, 16);
    StyleAsLink(linkLabels[i]);
    linkLabels[i]->installEventFilter(this);
  }
  mailLabel = new QLabel(this);
  mailLabel->setObjectName("AboutMailLabel");
  mailLabel->setGeometry(12, 312, 220, 16);
  StyleAsLink(mailLabel);
  mailLabel->installEventFilter(this);

  modelCaption = new QLabel(tr("Supported models:"), this);
  modelCaption->setObjectName("ModelCaption");
  modelCaption->setGeometry(248, 290, 200, 16);
  modelList = new QListWidget(this);
  modelList->setObjectName("ModelList");
  modelList->setGeometry(248, 308, 200, 60);

  okButton = new QPushButton(tr("OK"), this);
  okButton->setObjectName("AboutOkButton");
  okButton->setGeometry(373, 384, 75, 25);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::FillAboutText() {
  aboutText->setPlainText(tr(
      "Opens raw, S-record and TFS firmware images, finds their resources through the description "
      "files beside the program and lets you view, export, import and edit pictures, fonts, "
      "strings, melodies, menus and colour themes. Patch packs are applied and removed, theme "
      "packages exported and imported, and a phone on a data cable can be browsed and copied to."));
}

void AboutDialog::SetPicture(const QPixmap& picture) {
  aboutPicture->setPixmap(picture);
  aboutPicture->resize(picture.size());
  aboutPicture->raise();
}

void AboutDialog::Prepare(const QStringList& models) {
  modelList->clear();
  modelList->addItems(models);
  modelList->setCurrentRow(-1);
  modelList->clearSelection();
  versionLabel->setText(tr("Version") + " " + QString::fromUtf8(kVersionText.data(), static_cast<qsizetype>(kVersionText.size())));
  okButton->setDefault(true);
}

void AboutDialog::ShowAbout(const QStringList& models, SoundSink* sounds) {
  Prepare(models);
  if (sounds != nullptr) sounds->Play(UiSound::WndAbout);
  exec();
  if (sounds != nullptr) sounds->Stop();
}

void AboutDialog::showEvent(QShowEvent* event) {
  mailLabel->setText(QString::fromLatin1(kContactAddress));
  textLabels[1]->setText(QStringList{QString::fromUtf8(kProductName.data(), static_cast<qsizetype>(kProductName.size())),
                                     "v" + QString::fromUtf8(kVersionText.data(), static_cast<qsizetype>(kVersionText.size()))}
                             .join(" ") +
                         ", " + tr("for Samsung SGH phones"));
  QDialog::showEvent(event);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  if (label != nullptr && (label == mailLabel || label == linkLabels[0] || label == linkLabels[1] || label == linkLabels[2])) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      QFont f = label->font();
      f.setUnderline(event->type() == QEvent::Enter);
      label->setFont(f);
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      if (label == mailLabel) AboutMailClick();
      for (int i = 0; i < 3; ++i)
        if (label == linkLabels[i]) AboutLinkClick(i);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void AboutDialog::AboutMailClick() { QDesktopServices::openUrl(QUrl(QString("mailto:") + kContactAddress)); }

void AboutDialog::AboutLinkClick(int index) { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kLinks[index]))); }

}  // namespace korvan
