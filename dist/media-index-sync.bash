# bash completion for media-index-sync(1): the command, its flags, and the
# files or directories that the flags take.
_media_index_sync() {
  local cur prev words cword
  _init_completion || return

  local command='' i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      minidlna | confine) command=${words[i]}; break ;;
    esac
  done

  case $prev in
    --state)
      _filedir -d
      return ;;
    --base | --output)
      _filedir
      return ;;
    --reload | --reload-timeout)
      return ;;
  esac

  case $command in
    minidlna)
      COMPREPLY=($(compgen -W '--state --base --output --reload --reload-timeout --watch --help' -- "$cur")) ;;
    confine)
      COMPREPLY=($(compgen -W '-- --help' -- "$cur")) ;;
    *)
      COMPREPLY=($(compgen -W 'minidlna confine --help --version' -- "$cur")) ;;
  esac
} &&
  complete -F _media_index_sync media-index-sync
