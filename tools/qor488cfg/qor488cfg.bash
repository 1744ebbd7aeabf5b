# bash completion for qor488cfg. The candidates come from the tool itself
# (its commands, options, the library's keys and their values, and the
# station's boards), so they never drift. Files are left to the shell.
_qor488cfg() {
    local i word out
    local -a words=()
    # bash breaks KEY=VALUE at "=" (COMP_WORDBREAKS): join the pieces again.
    for ((i = 1; i <= COMP_CWORD; i++)); do
        if ((${#words[@]} > 0)) && [[ ${COMP_WORDS[i]} == = || ${COMP_WORDS[i - 1]} == = ]]; then
            words[-1]+=${COMP_WORDS[i]}
        else
            words+=("${COMP_WORDS[i]}")
        fi
    done
    ((${#words[@]} > 0)) || words=("")
    local cur=${words[-1]}
    out=$("${COMP_WORDS[0]}" __complete "${words[@]}" 2>/dev/null) || return
    COMPREPLY=()
    # Each candidate is a plain string, compared as one: compgen -W would
    # expand $(...) and backquotes in the words, and a device template's
    # name is written by whoever may edit gpib.ini.
    while IFS= read -r word; do
        [[ -n $word && $word == "$cur"* ]] && COMPREPLY+=("$word")
    done <<<"$out"
    ((${#COMPREPLY[@]} > 0)) || return 0
    # Where bash broke the word at "=", it replaces only the part after it.
    if [[ $cur == *=* && $COMP_WORDBREAKS == *=* ]]; then
        COMPREPLY=("${COMPREPLY[@]#*=}")
    fi
    # KEY= waits for its value.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
}
complete -o default -F _qor488cfg qor488cfg
