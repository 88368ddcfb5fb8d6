// Reports that the page behind the site's HTTP login has loaded.
trust.report('traps-auth-loaded');
