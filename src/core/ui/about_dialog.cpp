/*
 * Builds the about box in code and fills it in as late as it can. The constructor creates every
 * named control and lays them out: a heading row beside the picture, the wrapping texts, the
 * read-only long text, then links and models side by side. FillAboutText and WantPicture only set
 * flags, and showEvent supplies the text and picture the first time they are wanted, while the
 * mail address and product caption are set on every show. ShowAbout runs Prepare, then the modal
 * loop, with the about sound started before it and stopped after it. The link and mail labels
 * behave as links only through the dialog's own event filter.
 */
#include "core/ui/about_dialog.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QEvent>
#include <QFont>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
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

// Gives blue text and a pointing cursor only; the hover underline and the click come from
// AboutDialog::eventFilter, so each styled label must also have that filter installed.
void StyleAsLink(QLabel* label) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(p);
  label->setCursor(Qt::PointingHandCursor);
}

}  // namespace

// Drawn on a transparent 96 by 96 pixmap, the size the picture control is first fixed to: a
// gradient rounded square, a light phone body with a green screen, a three-by-three key grid at 8
// and 7 pixel pitch, and a bold caption along the bottom.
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

// Scaling keeps the aspect ratio, so the square picture comes out `pixels` square. The folder is
// drawn on a 48-unit grid scaled by pixels / 48; at 32 pixels s is about 0.667, so its body covers
// roughly (16, 22) to (30.7, 31.3), in the lower right.
std::string FileTypeIconPng(bool tfs, int pixels) {
  QPixmap icon = MakeAboutPicture().scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (tfs) {
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x8a, 0x6d, 0x1c));
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    const qreal s = pixels / 48.0;
    p.drawRoundedRect(QRectF(24 * s, 30 * s, 10 * s, 6 * s), 1.5 * s, 1.5 * s);  // the folder's tab
    p.drawRoundedRect(QRectF(24 * s, 33 * s, 22 * s, 14 * s), 2 * s, 2 * s);
  }
  // The PNG is written into an in-memory buffer, and its bytes come back as a std::string that may
  // contain zero bytes.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  icon.save(&buffer, "PNG");
  return bytes.toStdString();
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutDialog");
  setWindowTitle(tr("About"));
  setModal(true);

  aboutPicture = new QLabel(this);
  aboutPicture->setObjectName("AboutPicture");
  aboutPicture->setFixedSize(96, 96);

  // The product name is passed with its data and size, so no terminating zero is needed.
  productLabel = new QLabel(QString::fromUtf8(kProductName.data(), static_cast<qsizetype>(kProductName.size())), this);
  productLabel->setObjectName("ProductLabel");
  QFont big = productLabel->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  productLabel->setFont(big);

  versionLabel = new QLabel(this);
  versionLabel->setObjectName("VersionLabel");

  const char* texts[4] = {
      "Firmware resource editor and phone tool",
      "",
      "",
      "Descriptions of further firmwares are welcome; the list below shows the models the loaded "
      "descriptions support.",
  };
  for (int i = 0; i < 4; ++i) {
    // The second text starts empty and is filled with the product and version in showEvent.
    textLabels[i] = new QLabel(tr(texts[i]), this);
    textLabels[i]->setObjectName(QString("AboutTextLabel%1").arg(i + 1));
    // Only the third and fourth texts wrap; the first two sit in the heading column beside the
    // picture.
    textLabels[i]->setWordWrap(i >= 2);
  }

  for (int i = 0; i < 4; ++i) {
    separators[i] = new QFrame(this);
    separators[i]->setObjectName(QString("AboutSeparator%1").arg(i + 1));
    separators[i]->setFrameShape(QFrame::HLine);
    separators[i]->setFrameShadow(QFrame::Sunken);
  }

  aboutText = new QPlainTextEdit(this);
  aboutText->setObjectName("AboutText");
  aboutText->setReadOnly(true);
  // Six lines of the edit's own font plus 12 pixels; with a line spacing of 15 that is 102 pixels.
  aboutText->setFixedHeight(aboutText->fontMetrics().lineSpacing() * 6 + 12);

  const char* linkTexts[3] = {"Home page", "Descriptions", "Forum"};
  for (int i = 0; i < 3; ++i) {
    linkLabels[i] = new QLabel(tr(linkTexts[i]), this);
    linkLabels[i]->setObjectName(QString("AboutLink%1").arg(i + 1));
    StyleAsLink(linkLabels[i]);
    // Without this filter, the label would show as a link but do nothing on hover or click.
    linkLabels[i]->installEventFilter(this);
  }
  mailLabel = new QLabel(this);
  mailLabel->setObjectName("AboutMailLabel");
  StyleAsLink(mailLabel);
  mailLabel->installEventFilter(this);

  modelCaption = new QLabel(tr("Supported models:"), this);
  modelCaption->setObjectName("ModelCaption");
  modelList = new QListWidget(this);
  modelList->setObjectName("ModelList");
  modelList->setMinimumHeight(80);

  okButton = new QPushButton(tr("OK"), this);
  okButton->setObjectName("AboutOkButton");
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

  // Laid out rather than placed, so no text runs into its neighbour whatever the font: the links
  // and the mail address in one column, the model list with its caption in the other.
  auto* heading = new QVBoxLayout;
  heading->setSpacing(2);
  for (QWidget* w : {static_cast<QWidget*>(productLabel), static_cast<QWidget*>(versionLabel),
                     static_cast<QWidget*>(textLabels[0]), static_cast<QWidget*>(textLabels[1])})
    heading->addWidget(w);
  heading->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(aboutPicture, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(heading, 1);

  auto* links = new QVBoxLayout;
  for (QLabel* link : linkLabels) links->addWidget(link);
  links->addSpacing(6);
  links->addWidget(mailLabel);
  links->addStretch();
  auto* models = new QVBoxLayout;
  models->addWidget(modelCaption);
  models->addWidget(modelList, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(links, 1);
  bottom->addSpacing(12);
  bottom->addLayout(models, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(12, 12, 12, 12);
  page->addLayout(top);
  page->addWidget(separators[0]);
  page->addWidget(textLabels[2]);
  page->addWidget(textLabels[3]);
  page->addWidget(separators[1]);
  page->addWidget(aboutText);
  page->addWidget(separators[2]);
  page->addLayout(bottom, 1);
  page->addWidget(separators[3]);
  page->addLayout(buttons);
  setMinimumWidth(460);
}

// This only marks the text as wanted; a box already on screen gets it now, and otherwise showEvent
// fills it.
void AboutDialog::FillAboutText() {
  aboutTextWanted_ = true;
  if (isVisible()) ShowAboutText();
}

void AboutDialog::ShowAboutText() {
  // An edit that already holds text is left alone, so later shows do not set it again.
  if (!aboutTextWanted_ || !aboutText->document()->isEmpty()) return;
  aboutText->setPlainText(tr(
      "Opens raw, S-record and TFS firmware images, finds their resources through the description "
      "files beside the program and lets you view, export, import and edit pictures, fonts, "
      "strings, melodies, menus and colour themes. Patch packs are applied and removed, theme "
      "packages exported and imported, and a phone on a data cable can be browsed and copied to."));
}

void AboutDialog::SetPicture(const QPixmap& picture) {
  aboutPicture->setPixmap(picture);
  // The control's fixed size follows the pixmap, so a picture of any size is shown whole; raise
  // keeps it above any overlapping sibling.
  aboutPicture->setFixedSize(picture.size());
  aboutPicture->raise();
}

void AboutDialog::WantPicture() {
  pictureWanted_ = true;
  if (isVisible()) SetPicture(MakeAboutPicture());
}

// Safe to call before each show: the list is refilled, nothing is selected or current, and the
// version caption is set again.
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
  // exec blocks until the box is closed, however it is closed, so the sound is stopped in every
  // case.
  exec();
  if (sounds != nullptr) sounds->Stop();
}

void AboutDialog::showEvent(QShowEvent* event) {
  ShowAboutText();
  // The picture is drawn only once, when it has been asked for and none is set yet.
  if (pictureWanted_ && aboutPicture->pixmap().isNull()) SetPicture(MakeAboutPicture());
  mailLabel->setText(QString::fromLatin1(kContactAddress));
  textLabels[1]->setText(QStringList{QString::fromUtf8(kProductName.data(), static_cast<qsizetype>(kProductName.size())),
                                     "v" + QString::fromUtf8(kVersionText.data(), static_cast<qsizetype>(kVersionText.size()))}
                             .join(" ") +
                         ", " + tr("for Samsung SGH phones"));
  // The texts just set may need more room than the size the dialog was shown with.
  layout()->activate();
  // expandedTo only grows the size; e.g. a box shown at 460 by 300 whose new hint is 480 by 320
  // becomes 480 by 320, while a larger size chosen by the user is kept.
  resize(size().expandedTo(minimumSizeHint()));
  QDialog::showEvent(event);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  // Only the mail label and the three link labels are handled; every other object and event goes
  // on to QDialog.
  if (label != nullptr && (label == mailLabel || label == linkLabels[0] || label == linkLabels[1] || label == linkLabels[2])) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      QFont f = label->font();
      // Enter underlines the label and Leave removes the underline again.
      f.setUnderline(event->type() == QEvent::Enter);
      label->setFont(f);
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      if (label == mailLabel) AboutMailClick();
      for (int i = 0; i < 3; ++i)
        if (label == linkLabels[i]) AboutLinkClick(i);
      // Returning true consumes the release, so the label does not also receive it.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void AboutDialog::AboutMailClick() { QDesktopServices::openUrl(QUrl(QString("mailto:") + kContactAddress)); }

// The index is 0 to 2, as passed by eventFilter, and picks the same position in kLinks as in
// linkLabels.
void AboutDialog::AboutLinkClick(int index) { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kLinks[index]))); }

}  // namespace korvan
