// The program's fixed messages, UTF-8.
#pragma once

namespace snapvale::text {

// The same text CaptureUi::ShowMessage describes as the title of every box.
inline constexpr const char* kTitle = "Snapvale";
inline constexpr const char* kIdleModel = "---";

inline constexpr const char* kChooseModel = "Необходимо указать модель телефона!";
inline constexpr const char* kCannotOpenFile = "Не могу открыть файл!";
inline constexpr const char* kCannotReadFile = "Не могу прочитать файл!";
inline constexpr const char* kNothingToSave = "Нет изображения для сохранения.";
inline constexpr const char* kSaveTitle = "Сохранить изображение";
inline constexpr const char* kSaveFilter = "Рисунки BMP (*.bmp)";

inline constexpr const char* kInitPhone = "Инициализация телефона";
inline constexpr const char* kGettingModel = "Получение модели телефона";
// The status text and the box text differ only in the closing period; kBadReplyStatus and
// kBadReply are paired the same way.
inline constexpr const char* kNoAnswer = "Телефон не отвечает";
inline constexpr const char* kNoAnswerBox = "Телефон не отвечает.";
inline constexpr const char* kNotSamsung = "Устройство не является телефоном SAMSUNG.";
inline constexpr const char* kNoModel = "Невозможно получить модель телефона.";
inline constexpr const char* kSavingScreen = "Сохранение копии экрана";
inline constexpr const char* kInitPims = "Инициализация режима PIMS&FM";
inline constexpr const char* kDone = "Готово.";
// Ends in a colon and a blank, as kDeleting and kReading do, so the directory or file name can
// follow directly.
inline constexpr const char* kChangingDir = "Переход в каталог: ";
inline constexpr const char* kBadReplyStatus = "Неверный ответ телефона";
inline constexpr const char* kBadReply = "Неверный ответ телефона.";
inline constexpr const char* kNotSupported = "Команда не поддерживается";
inline constexpr const char* kDeleting = "Удаление файла: ";
inline constexpr const char* kReading = "Чтение файла: ";
// The two trailing blanks are part of the text; whatever is appended follows after both.
inline constexpr const char* kError = "Ошибка:  ";
inline constexpr const char* kFileNotFound = "Файл не найден.";
inline constexpr const char* kBadName = "Неверное имя файла в ответе телефона.";
inline constexpr const char* kChecksum = "Ошибка контрольной суммы.";

// The port that does not open: the box names it and the reason.
inline constexpr const char* kCannotOpenPort = "Не могу открыть порт ";
inline constexpr const char* kPortNotOpened = "Порт не открыт";
// These reasons are lowercase fragments that complete the sentence begun by kCannotOpenPort after
// the port name.
inline constexpr const char* kPortNotFound = "нет такого устройства";
inline constexpr const char* kPortNoPermission = "нет прав доступа";
inline constexpr const char* kPortBusy = "порт занят другой программой";
inline constexpr const char* kPortNotTerminal = "это не последовательный порт";
inline constexpr const char* kPortBadSpeed = "скорость не поддерживается";
inline constexpr const char* kPortOther = "ошибка устройства";

inline constexpr const char* kScreenNotSaved = "Телефон не сохранил копию экрана.";
// Starts with a blank so it can follow a finished sentence directly.
inline constexpr const char* kErrorCode = " Код ошибки: ";
// The 240 x 320 in this text repeats the picture area of frame.h and must be edited with it if
// that area changes.
inline constexpr const char* kScreenTooLarge = "Экран модели не помещается в кадр 240 x 320: ";
// Ends in a colon and a blank, so the directory name that failed can follow directly.
inline constexpr const char* kDirFailed = "Не удалось перейти в каталог: ";

}  // namespace snapvale::text
