((A b c))
