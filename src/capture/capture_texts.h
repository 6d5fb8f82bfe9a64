// The program's fixed messages, UTF-8.
#pragma once

namespace snapvale::text {

inline constexpr const char* kTitle = "Snapvale";
inline constexpr const char* kIdleModel = "---";

inline constexpr const char* kChooseModel = "Необходимо указать модель телефона!";
inline constexpr const char* kCannotOpenFile = "Не могу открыть файл!";
inline constexpr const char* kCannotReadFile = "Не могу прочитать файл!";
inline constexpr const char* kNothingToSave = "Нет изображения для сохранения.";

inline constexpr const char* kInitPhone = "Инициализация телефона";
inline constexpr const char* kGettingModel = "Получение модели телефона";
inline constexpr const char* kNoAnswer = "Телефон не отвечает";
inline constexpr const char* kNoAnswerBox = "Телефон не отвечает.";
inline constexpr const char* kNotSamsung = "Устройство не является телефоном SAMSUNG.";
inline constexpr const char* kNoModel = "Невозможно получить модель телефона.";
inline constexpr const char* kSavingScreen = "Сохранение копии экрана";
inline constexpr const char* kInitPims = "Инициализация режима PIMS&FM";
inline constexpr const char* kDone = "Готово.";
inline constexpr const char* kChangingDir = "Переход в каталог: ";
inline constexpr const char* kBadReplyStatus = "Неверный ответ телефона";
inline constexpr const char* kBadReply = "Неверный ответ телефона.";
inline constexpr const char* kNotSupported = "Команда не поддерживается";
inline constexpr const char* kDeleting = "Удаление файла: ";
inline constexpr const char* kReading = "Чтение файла: ";
inline constexpr const char* kError = "Ошибка:  ";
inline constexpr const char* kFileNotFound = "Файл не найден.";
inline constexpr const char* kBadName = "Неверное имя файла в ответе телефона.";
inline constexpr const char* kChecksum = "Ошибка контрольной суммы.";

}  // namespace snapvale::text
