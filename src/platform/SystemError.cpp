/*
 * Maps errno values to fixed Japanese reasons through one switch that does not look at the locale.
 */
#include "platform/SystemError.h"

#include <cerrno>

std::string SystemErrorText(int error)
{
    switch (error) {
    case ENOENT: return "そのファイルやフォルダはありません";
    case EACCES: return "アクセスが許可されていません";
    case EPERM: return "その操作は許可されていません";
    case EISDIR: return "フォルダです";
    case ENOTDIR: return "パスの途中にフォルダでないものがあります";
    case ENOSPC: return "ディスクの空きがありません";
    case EDQUOT: return "ディスクの使用量の上限を超えました";
    case EROFS: return "読み出し専用のファイルシステムです";
    case EFBIG: return "ファイルが大きすぎます";
    case EIO: return "入出力エラーです";
    case ELOOP: return "シンボリックリンクが多すぎるか、循環しています";
    case ENAMETOOLONG: return "名前が長すぎます";
    // The limit of the process and that of the whole system share one text.
    case EMFILE:
    case ENFILE: return "開いているファイルが多すぎます";
    case ENOMEM: return "メモリが足りません";
    case EBADF: return "ファイル記述子が正しくないか、その向きには使えません";
    case EPIPE: return "読み手のいなくなったパイプです";
    case EINVAL: return "引数が正しくありません";
    case EEXIST: return "既に存在します";
    case ETXTBSY: return "実行中のプログラムのファイルです";
    case EBUSY: return "使用中です";
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this covers both, and a case of its
    // own would not compile.
    case EAGAIN: return "今は使えません。しばらくしてからやり直してください";
    case EXDEV: return "別のファイルシステムをまたいでいます";
    case ENXIO:
    case ENODEV: return "そのデバイスはありません";
    case ETIMEDOUT: return "時間切れです";
    case ESTALE: return "ネットワーク上のファイルが古くなっています";
    case EINTR: return "割り込まれました";
    case EOPNOTSUPP: return "この操作には対応していません";
    // Values without a case end here, 0 included: 9999 gives the prefix followed by "9999".
    default: return "システムエラー " + std::to_string(error);
    }
}
